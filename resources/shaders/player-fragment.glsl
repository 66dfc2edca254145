#version 330 core

in vec3 boxColor;
in vec3 worldNormal;
in float viewDistance;

uniform int fogEnabled;
uniform float fogStart;
uniform float fogEnd;
uniform vec3 fogColor;
uniform vec3 sunDirection; // the way the light travels
uniform float ambientLight;
uniform float sunLight;
uniform float verticalAmbientLight;

out vec4 fragColor;

void main() {
    vec3 n = normalize(worldNormal);
    float direct = max(dot(n, -sunDirection), 0.0);
    // Light from the sky above: full on top faces, none on the bottom.
    float skyward = 0.5 + 0.5 * n.y;
    float light = ambientLight + sunLight * direct + verticalAmbientLight * skyward;
    vec3 color = boxColor * min(light, 1.2);
    if (fogEnabled != 0) {
        float f = clamp((viewDistance - fogStart) / max(fogEnd - fogStart, 0.0001), 0.0, 1.0);
        color = mix(color, fogColor, f);
    }
    fragColor = vec4(color, 1.0);
}
