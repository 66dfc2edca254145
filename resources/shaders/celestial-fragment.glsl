#version 330 core

uniform float visibility;
uniform int moon;
uniform float lunarPhase;
uniform float elevation;

out vec4 fragColor;

const float twoPi = 6.2831853;

vec4 sun(vec2 p) {
    float d = length(p);
    // Warmer and redder as the sun nears the horizon.
    float low = 1.0 - smoothstep(0.0, 0.35, elevation);
    vec3 core = mix(vec3(1.0, 0.97, 0.88), vec3(1.0, 0.6, 0.3), low);
    float disc = 1.0 - smoothstep(0.24, 0.28, d);
    float halo = pow(max(1.0 - d, 0.0), 3.0) * 0.5;
    return vec4(core, max(disc, halo));
}

vec4 moonDisc(vec2 p) {
    // The disc takes the inner half of the sprite; the rest is a faint halo
    // that grows with the lit part.
    vec2 q = p * 2.0;
    float r2 = dot(q, q);
    float illumination = 0.5 - 0.5 * cos(twoPi * lunarPhase);
    float halo = pow(max(1.0 - length(p), 0.0), 4.0) * 0.3 * illumination;
    if (r2 >= 1.0) {
        return vec4(0.75, 0.8, 0.9, halo);
    }
    // Light the sphere from the angle of the phase: from behind at the new
    // moon, from the front at the full moon, from the side in between.
    vec3 normal = vec3(q, sqrt(1.0 - r2));
    float angle = twoPi * lunarPhase;
    vec3 light = vec3(sin(angle), 0.0, -cos(angle));
    float lit = smoothstep(-0.06, 0.06, dot(normal, light));
    vec3 surface = vec3(0.86, 0.88, 0.92) * (0.85 + 0.15 * normal.z);
    vec3 color = mix(vec3(0.1, 0.11, 0.14), surface, lit);
    float rim = 1.0 - smoothstep(0.92, 1.0, r2);
    return vec4(color, max(mix(0.2, 1.0, lit) * rim, halo));
}

void main() {
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    if (dot(p, p) > 1.0) {
        discard;
    }
    vec4 body = moon != 0 ? moonDisc(p) : sun(p);
    fragColor = vec4(body.rgb, body.a * visibility);
}
