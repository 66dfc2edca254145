#version 330 core

in vec2 puffCorner;
in float puffShade;
in float viewDistance;

uniform float lightLevel;
uniform vec3 fogColor;
uniform float cloudStrength;

out vec4 fragColor;

void main() {
    float d2 = dot(puffCorner, puffCorner);
    if (d2 > 1.0) {
        discard;
    }
    // Strong clouds are grey and dense; each puff is lighter on top.
    float top = 0.82 + 0.18 * (puffCorner.y * 0.5 + 0.5);
    vec3 base = mix(vec3(0.97, 0.98, 1.0), vec3(0.42, 0.44, 0.48), cloudStrength * 0.75);
    vec3 color = base * puffShade * top * lightLevel;
    // Far puffs sink into the fog and are gone before the cloud is no longer
    // drawn, so that no cloud pops in or out.
    color = mix(color, fogColor, smoothstep(120.0, 320.0, viewDistance) * 0.85);
    float body = 1.0 - d2;
    float alpha = body * (0.5 + 0.45 * cloudStrength) * (1.0 - smoothstep(220.0, 320.0, viewDistance));
    fragColor = vec4(color, alpha);
}
