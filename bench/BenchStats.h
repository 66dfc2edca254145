#pragma once

// Timing figures shared by the benchmark programs.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace Mossgrid::Bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The value at quantile q (0 to 1) of the samples, nearest rank; 0 for none.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace Mossgrid::Bench
