#pragma once

#include <chrono>
#include <cstdint>

namespace Vennick {

// The steady clock as a plain count, for times kept in atomics or compared
// without duration types.
inline std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace Vennick
