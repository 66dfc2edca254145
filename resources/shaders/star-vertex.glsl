#version 330 core

// One star: a direction on the unit sphere, drawn with the rotation-only
// matrix so that the field stays at infinity.
layout(location = 0) in vec3 position;
layout(location = 1) in float brightness;
layout(location = 2) in float size;

uniform mat4 projectionView;

out float starBrightness;

void main() {
    gl_Position = projectionView * vec4(position, 1.0);
    gl_PointSize = size;
    starBrightness = brightness;
}
