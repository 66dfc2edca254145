#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

namespace Mossgrid {

// Tag of block coordinates. IntPos is parameterised by a tag so that kinds
// of integer position cannot be mixed up by accident.
struct _intPosType_blockPos {};

// Integer coordinates; y is the vertical axis.
template <typename Tag> struct IntPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    constexpr IntPos() = default;
    constexpr IntPos(std::int32_t x_, std::int32_t y_, std::int32_t z_) : x(x_), y(y_), z(z_) {}

    friend constexpr bool operator==(const IntPos&, const IntPos&) = default;

    // Every ordered set and map of positions is visited in this order:
    // by y, then x, then z, signed.
    friend constexpr std::strong_ordering operator<=>(const IntPos& a, const IntPos& b) {
        if (auto c = a.y <=> b.y; c != 0) {
            return c;
        }
        if (auto c = a.x <=> b.x; c != 0) {
            return c;
        }
        return a.z <=> b.z;
    }

    friend std::ostream& operator<<(std::ostream& os, const IntPos& p) {
        return os << '[' << p.x << ", " << p.y << ", " << p.z << ']';
    }
};

using BlockPos = IntPos<_intPosType_blockPos>;

} // namespace Mossgrid

template <typename Tag> struct std::hash<Mossgrid::IntPos<Tag>> {
    std::size_t operator()(const Mossgrid::IntPos<Tag>& p) const noexcept {
        std::uint64_t h = static_cast<std::uint32_t>(p.x);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(p.y);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(p.z);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
