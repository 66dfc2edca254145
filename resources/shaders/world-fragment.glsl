#version 330 core

out vec4 outColor;

void main() {
    outColor = vec4(1.0);
}
