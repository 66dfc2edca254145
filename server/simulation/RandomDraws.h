#pragma once

// The server's random draws on a 64-bit Mersenne Twister, written out here
// rather than taken from the standard distributions, whose algorithms differ
// between standard libraries: a seed must give the same weather and rain
// everywhere.

#include <cstdint>
#include <random>

namespace Mossgrid {

using RandomEngine = std::mt19937_64;

// One output g as g * 2^-64, in [0, 1).
inline double drawUnit(RandomEngine& random) {
    const double u = static_cast<double>(random()) * 0x1p-64;
    return u < 1.0 ? u : 0x1.fffffffffffffp-1;
}

// a + (b - a) * u: uniform in [a, b).
inline double drawUniformReal(RandomEngine& random, double a, double b) {
    return a + (b - a) * drawUnit(random);
}

// Uniform in [lo, hi] (lo <= hi): the high half of the 128-bit product of
// one output and the range size, redrawn while the low half falls below
// 2^64 mod the range size.
inline std::int64_t drawUniformInteger(RandomEngine& random, std::int64_t lo, std::int64_t hi) {
    const std::uint64_t n = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    if (n == 0) { // the whole 64-bit range
        return static_cast<std::int64_t>(random());
    }
    unsigned __int128 product = static_cast<unsigned __int128>(random()) * n;
    auto low = static_cast<std::uint64_t>(product);
    if (low < n) {
        const std::uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(random()) * n;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) +
                                     static_cast<std::uint64_t>(product >> 64));
}

} // namespace Mossgrid
