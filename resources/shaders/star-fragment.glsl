#version 330 core

in float starBrightness;

uniform float visibility;

out vec4 fragColor;

void main() {
    // A round point with a soft rim; the smallest stars are a single pixel.
    float d = length(gl_PointCoord * 2.0 - 1.0);
    float shape = 1.0 - smoothstep(0.6, 1.0, d);
    fragColor = vec4(0.88, 0.92, 1.0, shape * starBrightness * visibility);
}
