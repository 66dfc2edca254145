#version 330 core

// The sun or the moon: one direction, drawn as a point sprite at infinity.
layout(location = 0) in vec3 position;

uniform mat4 projectionView;
uniform float pointSize;

void main() {
    gl_Position = projectionView * vec4(position, 1.0);
    gl_PointSize = pointSize;
}
