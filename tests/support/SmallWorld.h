#pragma once

#include "core/BlockType.h"
#include "core/IntPos.h"
#include "core/World.h"

#include <cstdint>
#include <memory>

namespace Mossgrid::Test {

// A world of 32 x 32 x 32 blocks (grid items of 8 x 8 x 8, 4 x 4 x 4 of them)
// with its bottom at 0: x and z run from -16 to 15, y from 0 to 31, and the
// bounds box spans -16 to 16 and 0 to 32.
std::unique_ptr<World> makeSmallWorld();

// The small world with one layer of `type` at y = floorY over its whole
// width. A player standing on the default floor has its centre at y = 5.5.
std::unique_ptr<World> makeFlatWorld(std::int32_t floorY = 0, BlockType type = BlockType::Rock);

// Fills every cell from `from` to `to` (both inclusive) with `type` at its
// default quantity and moisture.
void fillBlocks(World& world, const BlockPos& from, const BlockPos& to, BlockType type);

} // namespace Mossgrid::Test
