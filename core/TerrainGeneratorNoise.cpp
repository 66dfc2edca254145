/*
 * Two-dimensional simplex noise over a fixed 256-entry permutation table, plus fractal sums of it
 * and a smoothstep ramp. noise2 skews the point to find its cell, derives the three corner
 * offsets, hashes each corner's integer coordinates through the table to pick a gradient, and sums
 * the falloff-weighted gradient values. fractal adds octaves of noise2 at growing frequency and
 * shrinking amplitude, then divides by the total amplitude. With no seed, the output depends only
 * on the input coordinates.
 */
#include "core/TerrainGeneratorNoise.h"

#include <algorithm>
#include <cmath>

namespace Mossgrid::Noise {

const std::array<std::uint8_t, 256> permutation{
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

namespace {

constexpr float F2 = 0.3660254f;
constexpr float G2 = 0.21132487f;
constexpr float twoG2 = 0.42264974f;

int perm(int i) {
    // Masking with 255 keeps the index inside the table, for negative i as well. Nested sums such
    // as ii + perm(jj), which can reach 510, are masked again here.
    return permutation[static_cast<std::size_t>(i & 255)];
}

float grad(int h, float x, float y) {
    const bool swap = (h & 63) >= 4;
    const float u = swap ? y : x;
    const float v = swap ? x : y;
    // Bit 0 of the hash negates u, and bit 1 negates v, which is doubled.
    return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

float corner(float x, float y, int h) {
    // A corner contributes only within the radius where 0.5 - r² is positive; its weight is that
    // value to the fourth power.
    float t = 0.5f - x * x - y * y;
    if (t < 0.0f) {
        return 0.0f;
    }
    t *= t;
    return t * t * grad(h, x, y);
}

} // namespace

float noise2(float x, float y) {
    const float s = (x + y) * F2;
    const int i = static_cast<int>(std::floor(x + s));
    const int j = static_cast<int>(std::floor(y + s));
    const float t = static_cast<float>(i + j) * G2;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);

    // Selects which triangle of the skewed cell holds the point, and so which neighbouring corner
    // comes second.
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - static_cast<float>(i1) + G2;
    const float y1 = y0 - static_cast<float>(j1) + G2;
    const float x2 = x0 - 1.0f + twoG2;
    const float y2 = y0 - 1.0f + twoG2;

    const int ii = i & 255;
    const int jj = j & 255;
    // Each corner's gradient hash comes from its integer cell coordinates alone, so equal
    // coordinates always give equal noise.
    const int g0 = perm(ii + perm(jj));
    const int g1 = perm(ii + i1 + perm(jj + j1));
    const int g2 = perm(ii + 1 + perm(jj + 1));

    const float n0 = corner(x0, y0, g0);
    const float n1 = corner(x1, y1, g1);
    const float n2 = corner(x2, y2, g2);
    return 45.23065f * (n0 + n1 + n2);
}

float fractal(const NoiseLayer& layer, int octaves, float x, float y) {
    float f = layer.frequency;
    float a = layer.amplitude;
    float sum = 0.0f;
    float total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += noise2(x * f, y * f) * a;
        total += a;
        f *= layer.lacunarity;
        a *= layer.persistence;
    }
    // Dividing by the amplitude total keeps the result on noise2's scale whatever the octave
    // count. octaves must be at least 1 so that total is positive for a positive amplitude.
    return sum / total;
}

float smoothstep(float e0, float e1, float v) {
    const float span = e1 - e0;
    // Example: smoothstep(0.6, 0.78, 0.69) gives q 0.5 and returns 0.5. Inputs at or beyond the
    // edges clamp to 0 or 1.
    const float q = std::clamp((v - e0) / span, 0.0f, 1.0f);
    return q * q * (3.0f - 2.0f * q);
}

} // namespace Mossgrid::Noise
