#version 330 core

// One falling drop: the template stretched into a thin streak along the way
// the drop moves (down and with the wind), trailing above the drop's
// position. Quad 0 faces the camera; quad 1 stands across it, so that a
// streak seen from above or below still has some body.
layout(location = 0) in vec3 corner; // x across (-1, 1), y along (0, 1), z the quad
layout(location = 1) in vec3 position;
layout(location = 2) in float lengthScale;
layout(location = 3) in float alpha;

uniform mat4 projection;
uniform vec3 wind;
uniform vec3 cameraPos;
uniform float dropWidth;

out float dropAlpha;
out vec2 streak; // across, along
out float viewDistance;

const float fallSpeed = 28.0;
const float windShare = 0.18;
const float baseLength = 2.4;

void main() {
    vec3 along = normalize(vec3(wind.x * windShare, -fallSpeed, wind.z * windShare));
    vec3 toCamera = cameraPos - position;
    vec3 across = cross(along, toCamera);
    // Looking straight along the streak: any side will do.
    across = dot(across, across) > 1e-8 ? normalize(across) : vec3(1.0, 0.0, 0.0);
    if (corner.z > 0.5) {
        across = normalize(cross(along, across));
    }
    vec3 world = position + across * (corner.x * dropWidth) - along * (corner.y * baseLength * lengthScale);
    gl_Position = projection * vec4(world, 1.0);
    dropAlpha = alpha * (corner.z > 0.5 ? 0.5 : 1.0);
    streak = corner.xy;
    viewDistance = length(world - cameraPos);
}
