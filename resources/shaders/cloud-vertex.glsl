#version 330 core

// One puff of a cloud: its offset and size, in units of the cloud's radius,
// turned about the cloud's centre and expanded into a camera-facing quad.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 offset;
layout(location = 2) in float size;
layout(location = 3) in float shade;

uniform mat4 projectionView;
uniform vec3 cameraRight;
uniform vec3 cameraUp;
uniform vec3 cameraPos;
uniform vec3 cloudCenter;
uniform float cloudRadius;
uniform float cloudRotation;

out vec2 puffCorner;
out float puffShade;
out float viewDistance;

void main() {
    float c = cos(cloudRotation);
    float s = sin(cloudRotation);
    vec3 turned = vec3(c * offset.x - s * offset.z, offset.y, s * offset.x + c * offset.z);
    vec3 centre = cloudCenter + turned * cloudRadius;
    vec3 world = centre + (cameraRight * corner.x + cameraUp * corner.y) * (size * cloudRadius);
    gl_Position = projectionView * vec4(world, 1.0);
    puffCorner = corner;
    puffShade = shade;
    viewDistance = length(world - cameraPos);
}
