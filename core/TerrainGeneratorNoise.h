#pragma once

// Two-dimensional simplex noise and the helpers the landscape is built from.
// Everything is single precision and evaluated in a fixed order, so a world
// of the same dimensions always gets the same terrain, byte for byte.

#include <array>
#include <cstdint>

namespace Mossgrid {

// Parameters of one fractal noise layer.
struct NoiseLayer {
    float frequency = 1.0f;
    float amplitude = 1.0f;
    float lacunarity = 2.0f;
    float persistence = 0.5f;
};

namespace Noise {

// The 256-entry permutation used for hashing lattice corners.
extern const std::array<std::uint8_t, 256> permutation;

// Simplex noise at (x, y), roughly in -1..1.
float noise2(float x, float y);

// Octave sum of noise2 normalised by the summed amplitudes.
float fractal(const NoiseLayer& layer, int octaves, float x, float y);

// Hermite step of v between e0 and e1, clamped to 0..1.
float smoothstep(float e0, float e1, float v);

} // namespace Noise

} // namespace Mossgrid
