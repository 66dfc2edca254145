/*
 * Grid item coordinates with equality, an ordering by y, then x, then z, and a hash, so positions
 * can key both ordered and unordered containers.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

namespace Mossgrid {

// Coordinates of a grid item within the grid. Ordered like block positions:
// by y, then x, then z, signed.
struct GridItemPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    constexpr GridItemPos() = default;
    constexpr GridItemPos(std::int32_t x_, std::int32_t y_, std::int32_t z_) : x(x_), y(y_), z(z_) {}

    friend constexpr bool operator==(const GridItemPos&, const GridItemPos&) = default;
    // Example: (5, 0, 0) < (0, 1, 0) because y decides first. For positions inside the grid this
    // order matches ascending slotIndex.
    friend constexpr std::strong_ordering operator<=>(const GridItemPos& a, const GridItemPos& b) {
        if (auto c = a.y <=> b.y; c != 0) {
            return c;
        }
        if (auto c = a.x <=> b.x; c != 0) {
            return c;
        }
        return a.z <=> b.z;
    }

    friend std::ostream& operator<<(std::ostream& os, const GridItemPos& p) {
        return os << '[' << p.x << ", " << p.y << ", " << p.z << ']';
    }
};

} // namespace Mossgrid

template <> struct std::hash<Mossgrid::GridItemPos> {
    std::size_t operator()(const Mossgrid::GridItemPos& p) const noexcept {
        // Casting through uint32 keeps a negative coordinate from sign-extending into the high 32
        // bits before mixing.
        std::uint64_t h = static_cast<std::uint32_t>(p.x);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(p.y);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(p.z);
        // The final shift-xor folds high bits of the products into the low bits of the result.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
