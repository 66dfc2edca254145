#version 330 core

in float dropAlpha;
in vec2 streak;
in float viewDistance;

uniform int fogEnabled;
uniform float fogStart;
uniform float fogEnd;
uniform vec3 fogColor;
uniform float visibility; // fades the rain out under water

out vec4 fragColor;

void main() {
    // Soft edges across the streak; the head (at the drop) is the densest,
    // the tail fades.
    float edge = 1.0 - streak.x * streak.x;
    float tail = 1.0 - 0.75 * streak.y;
    vec3 color = vec3(0.66, 0.72, 0.82);
    float a = dropAlpha * edge * tail * clamp(visibility, 0.0, 1.0);
    if (fogEnabled != 0) {
        float f = clamp((viewDistance - fogStart) / max(fogEnd - fogStart, 0.0001), 0.0, 1.0);
        color = mix(color, fogColor, f);
        a *= 1.0 - 0.6 * f;
    }
    if (a < 0.002) {
        discard;
    }
    fragColor = vec4(color, a);
}
