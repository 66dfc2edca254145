/*
 * Tests for how the world host handles block edits sent by clients. Each edit goes through
 * applyBlockUpdate, which cleans the packed word, checks the request against the world and any
 * moving objects, and then writes the block or refuses it. Either way the reply goes into a queue
 * that takeBlockUpdates empties, sorted and with one entry per position. Accepted edits also wake
 * the material simulation around the block. Material simulation steps, grid item positions and the
 * refusal log lines are checked too.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "core/WorldCatalog.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

class WorldHostBlocksTest : public WorldHostFixture {
protected:
    void SetUp() override {
        startHost();
        haltEngine();
    }

    static Net::BlockUpdate request(const BlockPos& p, BlockType type, bool replace = false) {
        // The word comes from BlockData at the same position, so it already holds the variant the
        // host would store. An accepted request should therefore be stored word for word, which is
        // what the checks compare.
        return Net::BlockUpdate{p, BlockData(p, type).word, replace};
    }
    void put(const BlockPos& p, BlockType type) {
        withWorld([&](World& world) { world.putBlock(BlockData(p, type)); });
    }
    // Reads through withWorld, so the test sees the host's world and not a copy it keeps itself.
    BlockData blockAt(const BlockPos& p) {
        return withWorld([&](World& world) { return world.getBlock(p); });
    }
    // Puts a player's centre at p, at rest.
    void placePlayer(std::uint32_t id, const Gl::Point& p) {
        withWorld([&](World& world) {
            // Zeroing speed and clearing onSurface makes the refusal log print speed=[0, 0, 0] and
            // onSurface=false, as the expected line shows.
            Player& player = playerIn(world, id);
            player.position = p;
            player.speed = {};
            player.onSurface = false;
        });
    }
};

// An accepted edit writes the block, queues exactly one reply and marks the cells around it
// active.
TEST_F(WorldHostBlocksTest, AcceptedEditIsWrittenWakesItsSurroundingsAndIsQueued) {
    const BlockPos p(5, 3, 5);
    host->applyBlockUpdate(request(p, BlockType::Rock));

    EXPECT_EQ(blockAt(p), BlockData(p, BlockType::Rock));
    const auto updates = host->takeBlockUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (Net::BlockUpdate{p, BlockData(p, BlockType::Rock).word, false}));
    // The 9 x 9 x 9 cube around the block, and nothing beyond it.
    EXPECT_TRUE(host->materialSimulation.isActive(BlockPos(1, 7, 9)));
    // The corners at offset -4 and +4 on each axis from (5, 3, 5) are active: (1, 7, 9) and (9,
    // -1, 1). The y = -1 cell is active even though that row lies outside the world.
    EXPECT_TRUE(host->materialSimulation.isActive(BlockPos(9, -1, 1)));
    // x = 10 is offset +5, so it falls just past the cube.
    EXPECT_FALSE(host->materialSimulation.isActive(BlockPos(10, 3, 5)));
    // Taking the updates empties the queue, so a second call returns nothing.
    EXPECT_TRUE(host->takeBlockUpdates().empty());
}

TEST_F(WorldHostBlocksTest, WordFromAClientIsCleanedBeforeItIsStored) {
    const BlockPos p(1, 2, 3);
    // Unused bits set, a wrong variant, and a moisture byte that is kept.
    const PackedBlock sent =
        Packed::make(BlockType::Rock, 7, 9, 0x0F, 4, 5) | 0xF0000000ull | 0xABCD000000000000ull;
    host->applyBlockUpdate(Net::BlockUpdate{p, sent, false});

    // The type and the 7, 9, 4, 5 fields survive. The variant is replaced by the position's own
    // variant, and the high bits that were set are dropped.
    const PackedBlock expected = Packed::make(BlockType::Rock, 7, 9, blockVariant(p), 4, 5);
    // If the position's own variant happened to be 0x0F, the replaced variant could not be seen,
    // so the test would prove nothing.
    ASSERT_NE(blockVariant(p), 0x0F);
    EXPECT_EQ(blockAt(p).word, expected);
    EXPECT_EQ(host->takeBlockUpdates().at(0).block, expected);

    // Water and empty blocks carry no variant.
    host->applyBlockUpdate(
        Net::BlockUpdate{BlockPos(1, 3, 3), Packed::make(BlockType::Water, 255, 255, 9), false});
    EXPECT_EQ(blockAt(BlockPos(1, 3, 3)).variant(), 0);
}

// A refused request still queues one reply, carrying the block already in place, so the sender can
// undo its local edit. These refusals write no "reject block update" line.
TEST_F(WorldHostBlocksTest, SilentRefusalsAnswerWithTheCurrentBlock) {
    // These puts give the soil, water and empty targets that the cases below need.
    put(BlockPos(4, 1, 4), BlockType::Soil);
    put(BlockPos(-4, 1, -4), BlockType::Water);
    put(BlockPos(12, 0, 12), BlockType::Empty);
    struct Case {
        const char* name;
        Net::BlockUpdate request;
        bool accepted;
    };
    const Case cases[] = {
        {"rock onto grass", request(BlockPos(8, 0, 8), BlockType::Rock), false},
        {"rock onto grass, replacing", request(BlockPos(9, 0, 8), BlockType::Rock, true), true},
        {"removing grass", request(BlockPos(10, 0, 8), BlockType::Empty), true},
        {"crop on grass", request(BlockPos(8, 1, 9), BlockType::Crop), false},
        {"crop on soil", request(BlockPos(4, 2, 4), BlockType::Crop), true},
        {"crop into water, replacing", request(BlockPos(-4, 1, -4), BlockType::Crop, true), false},
        {"crop at the bottom row", request(BlockPos(12, 0, 12), BlockType::Crop), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockPos p = c.request.position;
        const BlockData before = blockAt(p);
        host->applyBlockUpdate(c.request);
        const auto updates = host->takeBlockUpdates();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].position, p);
        // The reply's replace flag is false even for the cases that asked to replace.
        EXPECT_FALSE(updates[0].replace);
        if (c.accepted) {
            EXPECT_EQ(blockAt(p).word, c.request.block);
            EXPECT_EQ(updates[0].block, c.request.block);
        } else {
            EXPECT_EQ(blockAt(p), before);
            EXPECT_EQ(updates[0].block, before.word);
        }
    }
    // Only refusals caused by objects are logged; the next test checks those.
    EXPECT_FALSE(contains(logText(), "reject block update")) << logText();
}

// Positions one step past the edges (x = 32, x = -33, y = -1, y = 32) queue no reply at all. This
// differs from the silent refusals above, which answer with the current block.
TEST_F(WorldHostBlocksTest, RequestsOutsideTheWorldOrOfUnknownTypesChangeNothing) {
    for (const BlockPos& p :
         {BlockPos(32, 1, 0), BlockPos(0, -1, 0), BlockPos(0, 32, 0), BlockPos(-33, 1, 0)}) {
        host->applyBlockUpdate(request(p, BlockType::Rock));
    }
    EXPECT_TRUE(host->takeBlockUpdates().empty());

    const BlockPos p(0, 1, 0);
    // An unknown type number throws before anything is written or queued.
    EXPECT_THROW(host->applyBlockUpdate(Net::BlockUpdate{p, PackedBlock{200}, true}),
                 WorldClassNotFoundException);
    EXPECT_TRUE(host->takeBlockUpdates().empty());
    EXPECT_TRUE(blockAt(p).isEmpty());
}

// Requests that would put a solid block inside a player's box, or take away the block holding a
// player up, are refused. Each refusal is logged with a reason.
TEST_F(WorldHostBlocksTest, ObjectsRefuseBlocksInsideThemAndRemovalOfTheirSupport) {
    const std::uint32_t id = join();
    const std::uint32_t other = join("uuid-other");
    // With its centre at y = 15.5 the box spans y 10.5 to 20.5, as the log line at the end
    // confirms.
    placePlayer(id, {0.0f, 15.5f, 0.0f}); // feet at 10.5, box from -1 to 1
    // The second player stands far away, so the log can show a non-overlapping object next to the
    // blocking one.
    placePlayer(other, {20.0f, 5.5f, 20.0f});
    put(BlockPos(0, 10, 0), BlockType::Rock);
    put(BlockPos(1, 8, 0), BlockType::Rock);
    put(BlockPos(-1, 10, 0), BlockType::Rock);
    // Drains any setup replies so each case below sees only its own single reply.
    host->takeBlockUpdates();

    struct Case {
        const char* name;
        Net::BlockUpdate request;
        const char* reason; // null: accepted
    };
    const Case cases[] = {
        {"rock into the player", request(BlockPos(0, 12, 0), BlockType::Rock), "new-solid-intersects-object"},
        {"rock overlapping the box's side", request(BlockPos(1, 12, 0), BlockType::Rock),
         "new-solid-intersects-object"},
        {"removing the rock under the feet", request(BlockPos(0, 10, 0), BlockType::Empty),
         "removes-support"},
        {"water replacing the rock under the feet", request(BlockPos(0, 10, 0), BlockType::Water, true),
         "removes-support"},
        // Not a removal of support, but the new block touches the feet.
        {"grass replacing the rock under the feet", request(BlockPos(-1, 10, 0), BlockType::Grass, true),
         "new-solid-intersects-object"},
        {"grass replacing a rock two below the feet", request(BlockPos(1, 8, 0), BlockType::Grass, true),
         nullptr},
        {"removing the block two below the feet", request(BlockPos(1, 8, 0), BlockType::Empty), nullptr},
        {"rock beside the player", request(BlockPos(2, 12, 0), BlockType::Rock), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockPos p = c.request.position;
        const BlockData before = blockAt(p);
        host->applyBlockUpdate(c.request);
        const auto updates = host->takeBlockUpdates();
        ASSERT_EQ(updates.size(), 1u);
        if (c.reason == nullptr) {
            EXPECT_EQ(blockAt(p).word, c.request.block);
        } else {
            EXPECT_EQ(blockAt(p), before);
            EXPECT_EQ(updates[0].block, before.word);
            // The position is printed as integers in brackets, so building the text from p matches
            // the log format exactly.
            EXPECT_TRUE(contains(logText(), "reject block update pos=[" + std::to_string(p.x) + ", " +
                                                std::to_string(p.y) + ", " + std::to_string(p.z) +
                                                "] reason=" + c.reason))
                << logText();
        }
    }

    // One detail text per moving object, in the world's order.
    const BlockData rock(BlockType::Rock);
    // One refusal lists every moving object: its position, speed, box bottom and top, and which
    // tests it failed. Object 1 overlaps in x and z and blocks the edit. Object 2 overlaps
    // nothing.
    const std::string line =
        "reject block update pos=[0, 10, 0] reason=removes-support oldType=1 oldQuantity=" +
        std::to_string(rock.quantity()) + " oldMoisture=" + std::to_string(rock.moisture()) +
        " newType=0 newQuantity=0 newMoisture=0"
        " object=1 pos=[0, 15.5, 0] speed=[0, 0, 0] onSurface=false boxBottom=10.5 "
        "boxTop=20.5 overlapsXZ=true intersects=true removesSupport=true"
        " object=2 pos=[20, 5.5, 20] speed=[0, 0, 0] onSurface=false boxBottom=0.5 "
        "boxTop=10.5 overlapsXZ=false intersects=false removesSupport=false\n";
    EXPECT_TRUE(contains(logText(), line)) << logText();
}

// Three edits to (2, 0, 0) collapse into one reply holding the last one, Water. The replies come
// out sorted by x, then y, then z, whatever order they were queued in.
TEST_F(WorldHostBlocksTest, QueueHandsOutOneUpdatePerPositionOrderedXThenYThenZ) {
    const auto at = [](int x, int y, int z, BlockType t) { return BlockData(BlockPos(x, y, z), t); };
    host->queueBlockUpdate(at(2, 0, 0, BlockType::Rock));
    host->queueBlockUpdate(at(1, 5, 0, BlockType::Rock));
    host->queueBlockUpdate(at(2, 0, 0, BlockType::Soil));
    host->queueBlockUpdate(at(1, 0, 3, BlockType::Rock));
    host->queueBlockUpdate(at(-1, 9, 9, BlockType::Rock));
    host->queueBlockUpdate(at(2, 0, 0, BlockType::Water));

    const std::vector<Net::BlockUpdate> expected = {
        {BlockPos(-1, 9, 9), at(-1, 9, 9, BlockType::Rock).word, false},
        {BlockPos(1, 0, 3), at(1, 0, 3, BlockType::Rock).word, false},
        {BlockPos(1, 5, 0), at(1, 5, 0, BlockType::Rock).word, false},
        {BlockPos(2, 0, 0), at(2, 0, 0, BlockType::Water).word, false},
    };
    const auto updates = host->takeBlockUpdates();
    EXPECT_EQ(updates, expected);
    EXPECT_TRUE(host->takeBlockUpdates().empty());

    // Grid items: x and z counted from -32, rows from y = 0, 16 blocks each.
    const auto items = host->gridItemPositionsOf(updates);
    const std::vector<Server::GridItemTriple> expectedItems = {{1, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}};
    EXPECT_EQ(items, expectedItems);
    // (-32, 31, 31) gives 0, 31 / 16 = 1 and 63 / 16 = 3.
    EXPECT_EQ(host->gridItemPositionsOf({Net::BlockUpdate{BlockPos(-32, 31, 31), 0, false}}),
              (std::vector<Server::GridItemTriple>{{0, 1, 3}}));
    EXPECT_TRUE(host->gridItemPositionsOf({}).empty());
}

TEST_F(WorldHostBlocksTest, MaterialSimulationStepBroadcastsWhatItChanges) {
    // Water placed in the air falls onto the grass below.
    const BlockPos p(3, 6, 3);
    host->applyBlockUpdate(request(p, BlockType::Water));
    host->takeBlockUpdates();
    // Steps at most 100 times, so a simulation that never moves the water fails the check instead
    // of hanging.
    for (int tick = 0; tick < 100 && blockAt(p).type() == BlockType::Water; ++tick) {
        host->updateMaterialSimulation();
    }
    EXPECT_NE(blockAt(p).type(), BlockType::Water);
    const auto updates = host->takeBlockUpdates();
    bool sawTheSource = false;
    for (const Net::BlockUpdate& u : updates) {
        // Every broadcast must match the world after the steps. The source cell, which lost its
        // water, must be among them.
        EXPECT_EQ(u.block, blockAt(u.position).word);
        sawTheSource = sawTheSource || u.position == p;
    }
    EXPECT_TRUE(sawTheSource);
}

} // namespace
} // namespace Mossgrid::Test
