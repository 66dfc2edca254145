#pragma once

// Uniform values from a 32-bit Mersenne Twister, the same way in every
// procedural generator of the client (sky, rain, sounds), so that a fixed
// seed gives the same content on every platform and standard library. The
// standard distributions are not used: their algorithms differ between
// implementations.

#include <cmath>
#include <cstdint>
#include <random>

namespace Mossgrid {

// One 32-bit output as a single-precision value in [0, 1): converted to float
// (rounding to nearest) and scaled by 2^-32. The top outputs round up to 1.0;
// they give the largest float below 1 so that the range stays half-open.
inline float unitFloatFromDraw(std::uint32_t draw) {
    const float u = static_cast<float>(draw) * 0x1p-32f;
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// The next value in [0, 1) of the generator.
inline float drawUnitFloat(std::mt19937& generator) {
    return unitFloatFromDraw(static_cast<std::uint32_t>(generator()));
}

// a + (b - a) * u from one draw.
inline float drawFloatIn(std::mt19937& generator, float a, float b) {
    return a + (b - a) * drawUnitFloat(generator);
}

} // namespace Mossgrid
