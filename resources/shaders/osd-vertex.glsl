#version 330 core

// On-screen display (the crosshair): positions are already in normalised
// device coordinates.

layout(location = 0) in vec3 position;

void main() {
    gl_Position = vec4(position, 1.0);
}
