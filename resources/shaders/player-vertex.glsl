#version 330 core

// One box of an avatar: the unit cube placed by the box's model matrix.
layout(location = 0) in vec3 position;
layout(location = 6) in vec3 normal;
layout(location = 1) in vec4 modelColumn0;
layout(location = 2) in vec4 modelColumn1;
layout(location = 3) in vec4 modelColumn2;
layout(location = 4) in vec4 modelColumn3;
layout(location = 5) in vec3 color;

uniform mat4 projection;
uniform vec3 cameraPos;

out vec3 boxColor;
out vec3 worldNormal;
out float viewDistance;

void main() {
    mat4 model = mat4(modelColumn0, modelColumn1, modelColumn2, modelColumn3);
    vec4 world = model * vec4(position, 1.0);
    gl_Position = projection * world;
    // Boxes are scaled unevenly (and squashed): normals need the inverse
    // transpose to stay perpendicular to their faces.
    worldNormal = normalize(transpose(inverse(mat3(model))) * normal);
    boxColor = color;
    viewDistance = length(world.xyz - cameraPos);
}
