#include "client/play/SpawnPosition.h"

#include "core/Player.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

namespace {

using Mossgrid::BlockPos;
using Mossgrid::BlockType;
using Mossgrid::Player;
using Mossgrid::Client::freeSpawnPosition;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeFlatWorld;

// A player (2 x 10 x 2) on a rock floor at y = 0, whose top lies at 0.5.
TEST(SpawnPosition, AFreePositionIsKeptAndOneInsideBlocksIsRaisedOntoThem) {
    auto world = makeFlatWorld();
    // A tower of rock up to y = 7 at x 3..4 and a ledge at y = 12 above it.
    fillBlocks(*world, BlockPos(3, 1, 0), BlockPos(4, 7, 0), BlockType::Rock);
    fillBlocks(*world, BlockPos(3, 12, 0), BlockPos(4, 12, 0), BlockType::Rock);
    const Player player(1);
    struct Case {
        const char* name;
        Gl::Point configured;
        float expectedY;
    };
    const Case cases[] = {
        {"in the air", {-8.0f, 20.0f, -8.0f}, 20.0f},
        {"standing on the floor", {-8.0f, 5.5f, -8.0f}, 5.5f},
        {"inside the floor", {-8.0f, 2.0f, -8.0f}, 5.5f},
        {"inside the tower, below a gap too low", {3.0f, 4.0f, 0.0f}, 17.5f},
        {"beside the tower, touching nothing", {0.0f, 5.5f, 0.0f}, 5.5f},
    };
    for (const Case& c : cases) {
        const Gl::Point spawn = freeSpawnPosition(*world, player, c.configured);
        EXPECT_EQ(spawn.x, c.configured.x) << c.name;
        EXPECT_EQ(spawn.y, c.expectedY) << c.name;
        EXPECT_EQ(spawn.z, c.configured.z) << c.name;
    }
}

} // namespace
