#version 330 core

out vec4 outColor;

void main() {
    outColor = vec4(0.95, 0.95, 0.95, 1.0);
}
