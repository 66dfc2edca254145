/*
 * Connects the templated water rules to the live world by reading block words through a
 * World-backed source at 64-bit coordinates.
 */
#include "client/render/WaterSurface.h"

#include "core/World.h"

#include <limits>

namespace Mossgrid::Client {

namespace {

bool fits32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

PackedBlock WorldBlocks::at(std::int64_t x, std::int64_t y, std::int64_t z) const {
    // A coordinate beyond 32 bits reads as word 0, which the rules treat like any empty block.
    if (!fits32(x) || !fits32(y) || !fits32(z)) {
        return 0;
    }
    return m_world
        ->getBlock(BlockPos(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                            static_cast<std::int32_t>(z)))
        .word;
}

bool isWaterSurface(const World& world, const BlockPos& p) {
    // A WorldBlocks holds only a pointer, so building one per call costs nothing.
    return WaterRules::isWaterSurface(WorldBlocks(world), p.x, p.y, p.z);
}

std::array<float, 4> waterCornerHeights(const World& world, const BlockPos& p) {
    return WaterRules::waterCornerHeights(WorldBlocks(world), p.x, p.y, p.z);
}

} // namespace Mossgrid::Client
