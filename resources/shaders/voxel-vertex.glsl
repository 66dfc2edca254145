#version 330 core

// One block: an instance of the unit cube (coordinates +-0.5) placed at the
// block's position. The cube's faces are told apart by their normals.

layout(location = 0) in vec3 vertexPosition;
layout(location = 3) in vec3 vertexNormal;

layout(location = 1) in vec3 position;
layout(location = 2) in vec3 color;
// Top-face heights at the corners (-x,-z), (+x,-z), (+x,+z), (-x,+z), measured
// from the bottom face, as fractions of a block.
layout(location = 4) in vec4 cornerHeights;
layout(location = 5) in float opacity;
// Bits of the faces not to draw: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z.
layout(location = 6) in float hiddenFaces;
layout(location = 7) in float horizontalScale;

uniform mat4 projection;
uniform vec3 sunDirection;
uniform float ambientLight;
uniform float sunLight;
uniform float verticalAmbientLight;

out vec3 shadedColor;
out float instanceOpacity;
out vec3 worldPosition;

int faceBit(vec3 n) {
    if (abs(n.x) > 0.5) {
        return n.x < 0.0 ? 0 : 1;
    }
    if (abs(n.y) > 0.5) {
        return n.y < 0.0 ? 2 : 3;
    }
    return n.z < 0.0 ? 4 : 5;
}

float cornerHeight(vec3 v) {
    if (v.z < 0.0) {
        return v.x < 0.0 ? cornerHeights.x : cornerHeights.y;
    }
    return v.x < 0.0 ? cornerHeights.w : cornerHeights.z;
}

void main() {
    int hidden = int(hiddenFaces + 0.5);
    if (((hidden >> faceBit(vertexNormal)) & 1) != 0) {
        // Every vertex of the face lands on the same point outside the view
        // volume: its triangles have no area and are clipped away.
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        shadedColor = vec3(0.0);
        instanceOpacity = 0.0;
        worldPosition = vec3(0.0);
        return;
    }

    vec3 local = vertexPosition;
    local.xz *= horizontalScale;
    if (vertexPosition.y > 0.0) {
        local.y = -0.5 + cornerHeight(vertexPosition);
    }
    vec3 world = position + local;
    gl_Position = projection * vec4(world, 1.0);

    // sunDirection is the way the light travels, so a face is lit when its
    // normal points against it; light from above adds to upward faces.
    float sunLength = length(sunDirection);
    vec3 toLight = sunLength > 0.0 ? -sunDirection / sunLength : vec3(0.0);
    float light = ambientLight + sunLight * max(dot(vertexNormal, toLight), 0.0) +
                  verticalAmbientLight * max(vertexNormal.y, 0.0);
    shadedColor = color * light;
    instanceOpacity = opacity;
    worldPosition = world;
}
