#version 330 core

in vec3 shadedColor;
in float instanceOpacity;
in vec3 worldPosition;

uniform vec3 cameraPos;
uniform vec3 fogColor;
uniform int fogEnabled;
uniform float fogStart;
uniform float fogEnd;
// Scales the instance opacity (the translucent build preview).
uniform float alpha;

out vec4 outColor;

void main() {
    vec3 rgb = clamp(shadedColor, 0.0, 1.0);
    if (fogEnabled == 1) {
        float cameraDistance = distance(worldPosition, cameraPos);
        float visibility = clamp((fogEnd - cameraDistance) / max(fogEnd - fogStart, 0.0001), 0.0, 1.0);
        rgb = mix(fogColor, rgb, visibility);
    }
    outColor = vec4(rgb, instanceOpacity * alpha);
}
