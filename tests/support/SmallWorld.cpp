/*
 * Helpers that build small worlds for tests and fill boxes of blocks in them.
 */
#include "tests/support/SmallWorld.h"

#include "core/BlockData.h"
#include "core/GridConfig.h"

#include <algorithm>

namespace Mossgrid::Test {

std::unique_ptr<World> makeSmallWorld() {
    return std::make_unique<World>(GridConfig(8, 8, 4, 4), 0);
}

std::unique_ptr<World> makeFlatWorld(std::int32_t floorY, BlockType type) {
    auto world = makeSmallWorld();
    const BlockPos lo = world->getMinLimits(), hi = world->getMaxLimits();
    // getMaxLimits is used exclusively here, so the layer runs from lo to hi - 1 on x and z; with
    // the header's bounds, that is -16 to 15.
    fillBlocks(*world, {lo.x, floorY, lo.z}, {hi.x - 1, floorY, hi.z - 1}, type);
    return world;
}

void fillBlocks(World& world, const BlockPos& from, const BlockPos& to, BlockType type) {
    // Corners may come in any order because min and max order each axis. For example, from x = 3
    // to x = 1 sets x = 1, 2 and 3.
    for (std::int32_t y = std::min(from.y, to.y); y <= std::max(from.y, to.y); ++y) {
        for (std::int32_t x = std::min(from.x, to.x); x <= std::max(from.x, to.x); ++x) {
            for (std::int32_t z = std::min(from.z, to.z); z <= std::max(from.z, to.z); ++z) {
                world.setBlock(BlockData(BlockPos{x, y, z}, type));
            }
        }
    }
}

} // namespace Mossgrid::Test
