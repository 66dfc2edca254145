#pragma once

#include "core/GridItemPos.h"
#include "core/IntPos.h"

#include "util/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace Mossgrid {

// a * b * c > limit for positive factors, without overflow: for sizes from
// outside (a configuration, a server) before a GridConfig is made of them.
inline bool productExceeds(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t limit) {
    if (b > limit || c > limit || b * c > limit) {
        return true;
    }
    return a > limit / (b * c);
}

// Shape of the world's grid: grid items of itemSize x itemHeight x itemSize
// blocks, gridWidth x gridHeight x gridWidth of them.
//
// The mapping between block positions and (grid item, cell) counts x and z
// from -W/2 (W = gridWidth * itemSize, halved toward zero) and y from the
// world's lowest row yOffset. The mapping functions expect a valid
// configuration and a position inside the world's limits.
struct GridConfig {
    std::int32_t itemSize = 0;
    std::int32_t itemHeight = 0;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;

    // All zero: not a usable grid until assigned; Grid and World refuse it.
    GridConfig() = default;

    // Throws std::invalid_argument when a value is 0 or negative, or when the
    // world's width, height, a grid item's volume or the number of grid items
    // does not fit in 32 bits.
    GridConfig(std::int32_t itemSize, std::int32_t itemHeight, std::int32_t gridWidth,
               std::int32_t gridHeight);

    // The checks of the constructor, for a configuration filled in place.
    void validate() const;
    bool isValid() const;

    // Derived sizes; exact for a valid configuration (computed wide so that
    // an unchecked one cannot overflow).
    std::int32_t worldWidth() const { return narrow(std::int64_t{gridWidth} * itemSize); }     // W
    std::int32_t worldHeight() const { return narrow(std::int64_t{gridHeight} * itemHeight); } // H
    std::int32_t halfWidth() const { return worldWidth() / 2; }
    std::int32_t itemVolume() const { return narrow(std::int64_t{itemSize} * itemSize * itemHeight); } // V
    std::size_t slotCount() const {
        return static_cast<std::size_t>(gridWidth) * static_cast<std::size_t>(gridWidth) *
               static_cast<std::size_t>(gridHeight);
    }

    // Inside the grid: 0 <= x < gridWidth, 0 <= y < gridHeight, 0 <= z < gridWidth.
    bool contains(const GridItemPos& p) const {
        return p.x >= 0 && p.x < gridWidth && p.y >= 0 && p.y < gridHeight && p.z >= 0 && p.z < gridWidth;
    }

    // Slot of a grid item inside the grid: z + gridWidth * (x + gridWidth * y).
    std::size_t slotIndex(const GridItemPos& p) const {
        return static_cast<std::size_t>(p.z) +
               static_cast<std::size_t>(gridWidth) *
                   (static_cast<std::size_t>(p.x) +
                    static_cast<std::size_t>(gridWidth) * static_cast<std::size_t>(p.y));
    }

    // Index of local cell (lx, ly, lz) in a grid item: z fastest, then x, then y.
    std::int32_t cellIndex(std::int32_t lx, std::int32_t ly, std::int32_t lz) const {
        return lz + itemSize * (lx + itemSize * ly);
    }

    GridItemPos gridItemPosOf(const BlockPos& p, std::int32_t yOffset) const;
    std::int32_t cellIndexOf(const BlockPos& p, std::int32_t yOffset) const;
    // The block position of cell `cellIndex` of grid item `item`.
    BlockPos blockPosOf(const GridItemPos& item, std::int32_t cellIndex, std::int32_t yOffset) const;

    // The 16-byte form: itemSize, itemHeight, gridWidth, gridHeight as
    // little-endian int32.
    void write(Vennick::ByteWriter& out) const;
    // Reads 16 bytes (Vennick::ByteUnderflow when short) and validates them
    // like the constructor (std::invalid_argument).
    static GridConfig read(Vennick::ByteReader& in);

    friend bool operator==(const GridConfig&, const GridConfig&) = default;

private:
    static std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(v); }
};

// [gridWidth x gridHeight; itemSize x itemHeight]
std::ostream& operator<<(std::ostream& os, const GridConfig& c);

} // namespace Mossgrid
