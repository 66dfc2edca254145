/*
 * Checks how a block edit reaches the world, both offline and online. Offline,
 * applyOfflineBlockRequest and writeLocalBlock change the world directly. They return a BlockWrite
 * naming the position, the old and new type and the grid item holding the cell, or nothing when
 * the edit is refused. Online, makeBlockRequest builds the network update, blockRequestLogText
 * formats its log line, and sendBlockRequest sends it through a connection to a real server
 * started in a temporary directory. The local world is then written only from the server's
 * answers.
 */
#include "client/play/BlockEdits.h"

#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/Player.h"
#include "core/World.h"
#include "net/ClientConnection.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SmallWorld.h"
#include "tests/support/TempDir.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Mossgrid::BlockData;
using Mossgrid::BlockPos;
using Mossgrid::BlockType;
using Mossgrid::GridItemPos;
using Mossgrid::World;
using namespace Mossgrid::Client;
using Mossgrid::Test::makeSmallWorld;

namespace {

// The small world: x and z from -16 to 15, y from 0 to 31, grid items of
// 8 x 8 x 8, 4 x 4 x 4 of them.
TEST(OfflineBlockRequest, PlacingFillsOnlyEmptyCellsAndRemovingAlwaysWrites) {
    // In the small world this cell lies in grid item (2, 1, 1). On x, 3 is 19 past -16 and 19 / 8
    // = 2; on y, 9 / 8 = 1; on z, -5 is 11 past -16 and 11 / 8 = 1.
    const BlockPos at{3, 9, -5};
    // A stored type of nullopt writes nothing beforehand, so the cell's grid item may not exist
    // yet. writes says whether a BlockWrite is expected, and result is the type read back
    // afterwards.
    struct Case {
        const char* name;
        std::optional<BlockType> stored;
        BlockType type;
        bool replace;
        bool writes;
        BlockType result;
    };
    const std::vector<Case> cases{
        {"place into an empty cell", std::nullopt, BlockType::Rock, false, true, BlockType::Rock},
        {"place into an empty cell of an existing grid item", BlockType::Empty, BlockType::Soil, false, true,
         BlockType::Soil},
        {"place over a block", BlockType::Rock, BlockType::Grass, false, false, BlockType::Rock},
        {"place over a block with replace", BlockType::Rock, BlockType::Grass, true, true, BlockType::Grass},
        {"remove a block", BlockType::Water, BlockType::Empty, false, true, BlockType::Empty},
        {"remove an empty cell", std::nullopt, BlockType::Empty, false, true, BlockType::Empty},
    };
    // Each case gets a fresh world, so no write carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = makeSmallWorld();
        if (c.stored) {
            world->setBlock(BlockData(at, *c.stored));
        }
        const BlockData before = world->getBlock(at);
        const std::optional<BlockWrite> write = applyOfflineBlockRequest(*world, at, c.type, c.replace);
        EXPECT_EQ(world->getBlock(at).type(), c.result);
        // A refused placement must leave the whole stored block as it was, not only its type.
        if (!c.writes) {
            EXPECT_FALSE(write.has_value());
            EXPECT_EQ(world->getBlock(at), before);
            continue;
        }
        ASSERT_TRUE(write.has_value());
        EXPECT_EQ(*write, (BlockWrite{at, before.type(), c.type, GridItemPos(2, 1, 1)}));
        // A written block carries its type's defaults and the position's variant.
        EXPECT_EQ(world->getBlock(at), BlockData(at, c.type));
    }
}

TEST(OfflineBlockRequest, PositionsOutsideTheWorldAreIgnored) {
    auto world = makeSmallWorld();
    // These positions are one step past each face of the world on each axis, and none of the three
    // calls may write there.
    for (const BlockPos& p : {BlockPos{16, 5, 0}, BlockPos{-17, 5, 0}, BlockPos{0, 32, 0}, BlockPos{0, -1, 0},
                              BlockPos{0, 5, 16}, BlockPos{0, 5, -17}}) {
        SCOPED_TRACE(testing::Message() << p);
        EXPECT_FALSE(applyOfflineBlockRequest(*world, p, BlockType::Rock, true).has_value());
        EXPECT_FALSE(applyOfflineBlockRequest(*world, p, BlockType::Empty, false).has_value());
        EXPECT_FALSE(writeLocalBlock(*world, BlockData(p, BlockType::Rock)).has_value());
    }
    // Refused writes must not create any grid item either.
    EXPECT_EQ(world->getGrid().itemCount(), 0u);
}

// writeLocalBlock stores the block with its quantity and moisture as given, here 37 each, rather
// than the type's defaults.
TEST(LocalBlockWrite, WritesTheWordAsItCame) {
    auto world = makeSmallWorld();
    BlockData water({-16, 0, 15}, BlockType::Water);
    water.setQuantity(37);
    water.setMoisture(37);
    const std::optional<BlockWrite> write = writeLocalBlock(*world, water);
    ASSERT_TRUE(write.has_value());
    // The corner (-16, 0, 15) falls in grid item (0, 0, 3). Its x and y offsets are 0, and z 15 is
    // 31 past -16, with 31 / 8 = 3.
    EXPECT_EQ(*write, (BlockWrite{water.position, BlockType::Empty, BlockType::Water, GridItemPos(0, 0, 3)}));
    EXPECT_EQ(world->getBlock(water.position), water);
}

TEST(LocalBlockWrite, CountsGridItemRowsFromTheWorldsBottom) {
    // Rows start at y = -16: the block at y = 0 lies in the third row of grid items.
    World world(Mossgrid::GridConfig(8, 8, 4, 4), -16);
    const std::optional<BlockWrite> write =
        applyOfflineBlockRequest(world, {0, 0, 0}, BlockType::Rock, false);
    ASSERT_TRUE(write.has_value());
    // The y part of the expected item follows from (0 - (-16)) / 8 = 2.
    EXPECT_EQ(write->gridItem, (GridItemPos{2, 2, 2}));
}

TEST(OnlineBlockRequest, CarriesTheBlockWithItsDefaultsAndLogsThePlayer) {
    const BlockPos at{3, 1, -2};
    // The request carries the position, the word of a default block of the type, and the replace
    // flag.
    const Mossgrid::Net::BlockUpdate request = makeBlockRequest(at, BlockType::Soil, false);
    const BlockData soil(at, BlockType::Soil);
    EXPECT_EQ(request, (Mossgrid::Net::BlockUpdate{at, soil.word, false}));
    EXPECT_TRUE(makeBlockRequest(at, BlockType::Rock, true).replace);

    Mossgrid::Player player(1);
    player.position = {1.5f, 5.5f, -3.0f};
    player.speed = {0.0f, -1.25f, 0.0f};
    player.onSurface = true;
    // The log line lists the block fields and then the player's position, speed and flags. The
    // float -3.0 prints as -3.
    EXPECT_EQ(blockRequestLogText(request, player),
              "request block update pos=[3, 1, -2] type=4 quantity=" + std::to_string(soil.quantity()) +
                  " moisture=" + std::to_string(soil.moisture()) +
                  " playerPos=[1.5, 5.5, -3] playerSpeed=[0, -1.25, 0] onSurface=true flying=false");
}

// The road of a request through the real server: a placement in an empty
// cell comes back as that block, one over a block comes back as the block
// that stays; the local world is written only by the answers.
TEST(OnlineBlockRequest, TheServerAnswersEveryRequestWithTheBlockThatHolds) {
    // The server and its files live in the temporary directory, which also receives the client
    // log.
    Mossgrid::Test::TempDir dir;
    Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(dir.path());
    Mossgrid::Net::ClientConnection connection("builder", Mossgrid::PlayerProfile{});
    connection.connect("127.0.0.1", server.port, 3, 100);
    const Mossgrid::Net::PlayerSpawn& spawn = connection.playerSpawn();

    Vennick::Logger logger((dir / "client.log").string(), Vennick::LogEvent);
    Mossgrid::Player player(spawn.playerId);
    player.position = {spawn.x, spawn.y, spawn.z};
    // Away from the player's box, on the grass sheet at y = 0.
    const BlockPos free{static_cast<int>(std::lround(spawn.x)) + 5, 1,
                        static_cast<int>(std::lround(spawn.z))};
    const BlockPos grass{free.x, 0, free.z};
    // Both requests are sent before any answer is read. The free cell should become rock, while
    // the grass below, placed over without replace, should come back as grass.
    sendBlockRequest(connection, logger, player, free, BlockType::Rock, false);
    sendBlockRequest(connection, logger, player, grass, BlockType::Rock, false);

    // A fresh local world stands in for the client's copy, and only the server's answers are
    // written to it.
    World world(Mossgrid::GridConfig(8, 8, 8, 4), 0);
    std::set<BlockPos> answered;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms for up to 10 seconds, until both positions have been answered.
    while (answered.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (const Mossgrid::Net::BlockUpdate& u : connection.takeBlockUpdates()) {
            writeLocalBlock(world, BlockData::fromWord(u.block, u.position));
            answered.insert(u.position);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(answered, (std::set<BlockPos>{free, grass}));
    EXPECT_EQ(world.getBlock(free).type(), BlockType::Rock);
    EXPECT_EQ(world.getBlock(grass).type(), BlockType::Grass);

    const std::string log = Mossgrid::Test::TempDir::readFile(dir / "client.log");
    // The log must name WorldClient and must hold the request line for the grass cell.
    EXPECT_NE(log.find("WorldClient"), std::string::npos);
    std::ostringstream expected;
    expected << "request block update pos=" << grass << " type=1";
    EXPECT_NE(log.find(expected.str()), std::string::npos) << log;
}

} // namespace
