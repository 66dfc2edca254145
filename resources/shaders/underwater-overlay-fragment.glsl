#version 330 core

uniform vec3 tintColor;
uniform float opacity;

out vec4 outColor;

void main() {
    outColor = vec4(tintColor, opacity);
}
