/*
 * Checks grid shapes and converts between block positions and (grid item, cell) pairs. validate
 * rejects non-positive sizes and any derived size beyond int32, forming the products in 64 bits.
 * Both the constructor and read go through it. gridItemPosOf and cellIndexOf split a position by
 * division and remainder, after shifting x and z by half the world width and y by yOffset.
 * blockPosOf inverts that split. write and read carry the four fields in the same order.
 */
#include "core/GridConfig.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace Mossgrid {

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

void requirePositive(const char* what, std::int32_t v) {
    if (v <= 0) {
        throw std::invalid_argument(std::string("Grid configuration ") + what +
                                    " must be positive: " + std::to_string(v));
    }
}

// Values arrive already widened to 64 bits, so a product above int32 max is reported instead of
// wrapping.
void requireFits(const char* what, std::int64_t v) {
    if (v > int32Max) {
        throw std::invalid_argument(std::string("Grid configuration ") + what +
                                    " does not fit in 32 bits: " + std::to_string(v));
    }
}

// Floor division is not needed: callers pass positions inside the limits,
// where every numerator is non-negative. 64-bit keeps stray positions from
// overflowing.
std::int64_t rowOf(const BlockPos& p, std::int32_t yOffset) {
    return static_cast<std::int64_t>(p.y) - yOffset;
}

} // namespace

GridConfig::GridConfig(std::int32_t itemSize_, std::int32_t itemHeight_, std::int32_t gridWidth_,
                       std::int32_t gridHeight_)
    : itemSize(itemSize_), itemHeight(itemHeight_), gridWidth(gridWidth_), gridHeight(gridHeight_) {
    validate();
}

void GridConfig::validate() const {
    requirePositive("item size", itemSize);
    requirePositive("item height", itemHeight);
    requirePositive("grid width", gridWidth);
    requirePositive("grid height", gridHeight);
    // Widening before multiplying keeps each product below exact 64-bit limits.
    const std::int64_t s = itemSize;
    const std::int64_t w = gridWidth;
    requireFits("world width in blocks", w * s);
    requireFits("world height in blocks", static_cast<std::int64_t>(gridHeight) * itemHeight);
    // Each factor is below 2^31, so a product of two that fits 32 bits times
    // the third stays within 64.
    requireFits("grid item volume in blocks", s * s);
    // Example: itemSize 65536 gives s*s = 2^32, which fails the line above before this line
    // multiplies by itemHeight.
    requireFits("grid item volume in blocks", s * s * itemHeight);
    requireFits("number of grid items", w * w);
    // Example: gridWidth 50000 fits alone, but w*w = 2.5e9 exceeds int32 max and is rejected.
    requireFits("number of grid items", w * w * gridHeight);
}

bool GridConfig::isValid() const {
    try {
        validate();
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

GridItemPos GridConfig::gridItemPosOf(const BlockPos& p, std::int32_t yOffset) const {
    // Example: itemSize 16 and gridWidth 8 give W = 128 and half = 64. Block x = -64 maps to 0/16
    // = 0, and x = 63 maps to 127/16 = 7.
    const std::int64_t half = halfWidth();
    return GridItemPos(static_cast<std::int32_t>((p.x + half) / itemSize),
                       static_cast<std::int32_t>(rowOf(p, yOffset) / itemHeight),
                       static_cast<std::int32_t>((p.z + half) / itemSize));
}

std::int32_t GridConfig::cellIndexOf(const BlockPos& p, std::int32_t yOffset) const {
    const std::int64_t half = halfWidth();
    // With the same shape, x = -47 gives (-47 + 64) % 16 = 1 as the local x. The local coordinates
    // then go through cellIndex, with z fastest.
    const auto lx = static_cast<std::int32_t>((p.x + half) % itemSize);
    const auto ly = static_cast<std::int32_t>(rowOf(p, yOffset) % itemHeight);
    const auto lz = static_cast<std::int32_t>((p.z + half) % itemSize);
    return cellIndex(lx, ly, lz);
}

BlockPos GridConfig::blockPosOf(const GridItemPos& item, std::int32_t index, std::int32_t yOffset) const {
    // Reverses cellIndex. Example with itemSize 16: index 300 gives lz = 12, lx = 18 % 16 = 2 and
    // ly = 300 / 256 = 1, and 12 + 16*(2 + 16*1) = 300.
    const std::int32_t lz = index % itemSize;
    const std::int32_t lx = (index / itemSize) % itemSize;
    const std::int32_t ly = index / (itemSize * itemSize);
    const std::int64_t half = halfWidth();
    // Round trip: item x 0 with lx 2 and half 64 gives 0*16 + 2 - 64 = -62, whose local x is again
    // 2.
    return BlockPos(static_cast<std::int32_t>(static_cast<std::int64_t>(item.x) * itemSize + lx - half),
                    static_cast<std::int32_t>(static_cast<std::int64_t>(item.y) * itemHeight + ly + yOffset),
                    static_cast<std::int32_t>(static_cast<std::int64_t>(item.z) * itemSize + lz - half));
}

void GridConfig::write(Vennick::ByteWriter& out) const {
    out.i32(itemSize);
    out.i32(itemHeight);
    out.i32(gridWidth);
    out.i32(gridHeight);
}

// Fields are read in the order write emits them: size, height, width, grid height.
GridConfig GridConfig::read(Vennick::ByteReader& in) {
    const std::int32_t s = in.i32();
    const std::int32_t h = in.i32();
    const std::int32_t w = in.i32();
    const std::int32_t gh = in.i32();
    // Stored values go through the constructor, so an invalid stored shape throws instead of
    // yielding a configuration.
    return GridConfig(s, h, w, gh);
}

std::ostream& operator<<(std::ostream& os, const GridConfig& c) {
    return os << '[' << c.gridWidth << " x " << c.gridHeight << "; " << c.itemSize << " x " << c.itemHeight
              << ']';
}

} // namespace Mossgrid
