/*
 * Tests the messages the world host builds for clients: the world info, the grid item a player is
 * centred on, the initial and visible grid-item snapshots around that centre, and per-object
 * updates. SetUp sets the view radius to 1 and halts the engine, so the world changes only through
 * the tests' own writes. Snapshot lists are reduced to their grid triples to compare membership
 * and order.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

using Server::GridItemTriple;
using Server::GridItemTripleSet;

// A moving object that is not a player.
class Crate : public MovingObject {
public:
    explicit Crate(std::uint32_t id) : MovingObject(id) {}
    // A unit cube whose print shows only its id.
    Gl::Vector getSize() const override { return {1.0f, 1.0f, 1.0f}; }
    void print(std::ostream& os) const override { os << "Crate(" << id << ")"; }
};

class WorldHostSnapshotsTest : public WorldHostFixture {
protected:
    void SetUp() override {
        config.network.visibleSnapshotRadius = 1;
        startHost();
        haltEngine();
    }

    void moveTo(std::uint32_t id, const Gl::Point& p) {
        withWorld([&](World& world) { playerIn(world, id).position = p; });
    }

    // Keeps snapshot order, because the initial-snapshot test checks the sequence.
    static std::vector<GridItemTriple> triplesOf(const std::vector<Net::GridItemSnapshot>& snapshots) {
        std::vector<GridItemTriple> triples;
        for (const Net::GridItemSnapshot& s : snapshots) {
            triples.push_back({s.gridX, s.gridY, s.gridZ});
        }
        return triples;
    }
};

// Four items of 16 across and two of 16 high give x and z bounds of -32 to 32 and y bounds of 0 to
// 32.
TEST_F(WorldHostSnapshotsTest, WorldInfoDescribesTheOpenWorld) {
    const Net::WorldInfo info = host->createWorldInfo();
    EXPECT_EQ(info.protocolVersion, 20);
    EXPECT_EQ(info.gridWidth, 4);
    EXPECT_EQ(info.gridHeight, 2);
    EXPECT_EQ(info.itemSize, 16);
    EXPECT_EQ(info.itemHeight, 16);
    EXPECT_EQ(info.yOffset, 0);
    EXPECT_EQ((std::vector<int>{info.minX, info.minY, info.minZ, info.maxX, info.maxY, info.maxZ}),
              (std::vector<int>{-32, 0, -32, 32, 32, 32}));
}

TEST_F(WorldHostSnapshotsTest, CentreIsTheGridItemUnderTheFeet) {
    const std::uint32_t id = join();
    struct Case {
        Gl::Point position;
        GridItemTriple centre;
    };
    // Items span x and z -32..-17, -16..-1, 0..15, 16..31 and rows 0..15, 16..31.
    const Case cases[] = {
        {{0.0f, 5.0f, 0.0f}, {2, 0, 2}},    // feet at 0: row 0
        {{-0.5f, 5.0f, 0.0f}, {1, 0, 2}},   // -0.5 rounds away from zero, to -1
        {{15.5f, 5.0f, -16.5f}, {3, 0, 0}}, // 15.5 gives 16, -16.5 gives -17
        {{0.0f, 20.5f, 0.0f}, {2, 1, 2}},   // feet at 15.5 round up into row 1
        {{0.0f, 20.4f, 0.0f}, {2, 0, 2}},
    };
    // Feet sit 5 below the position, half the player's height. Example: y 20.5 puts the feet at
    // 15.5, which rounds to 16 and lands in row 1, while 20.4 gives 15.4 and stays in row 0.
    for (const Case& c : cases) {
        moveTo(id, c.position);
        EXPECT_EQ(host->playerSnapshotCenter(id), c.centre) << c.position.x << ", " << c.position.y;
    }
    // An unknown player id throws rather than returning a centre.
    try {
        host->playerSnapshotCenter(id + 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find snapshot center: player is not available");
    }
}

TEST_F(WorldHostSnapshotsTest, InitialSnapshotsFollowTheIteratorAndSkipEmptyItems) {
    // Player 13 spawns at (0, 5.5, 0): centre (2, 0, 2).
    for (int i = 0; i < 13; ++i) {
        join();
    }
    const std::uint32_t id = 13;
    withWorld([](World& world) {
        world.putBlock(BlockData(BlockPos(-10, 20, 5), BlockType::Rock)); // item (1, 1, 2)
        world.putBlock(BlockData(BlockPos(10, 20, 10), BlockType::Rock)); // item (2, 1, 2), emptied again
        world.putBlock(BlockData(BlockPos(10, 20, 10), BlockType::Empty));
        world.putBlock(BlockData(BlockPos(-20, 20, 0), BlockType::Rock)); // item (0, 1, 2), out of range
    });

    // With radius 1 the 3 by 3 columns around (2, 2) are taken in both rows. Row 0 comes first
    // with x outer and z inner, then the one non-empty item of row 1; the emptied item (2, 1, 2)
    // and the out-of-range item (0, 1, 2) are left out.
    const auto snapshots = host->createInitialSnapshots(id);
    const std::vector<GridItemTriple> expected = {
        {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {2, 0, 1}, {2, 0, 2},
        {2, 0, 3}, {3, 0, 1}, {3, 0, 2}, {3, 0, 3}, {1, 1, 2},
    };
    EXPECT_EQ(triplesOf(snapshots), expected);
    withWorld([&](World& world) {
        for (const Net::GridItemSnapshot& s : snapshots) {
            // Each snapshot carries the same blocks as the world's item.
            EXPECT_EQ(s.blocks, world.getGridItem(GridItemPos(s.gridX, s.gridY, s.gridZ))->blocks);
        }
    });
    const std::string line =
        "initial snapshot for player id=13, centerGrid=[2, 0, 2], radius=1, gridItems=10, blocks=2305\n";
    EXPECT_TRUE(contains(logText(), line)) << logText();
}

TEST_F(WorldHostSnapshotsTest, VisibleSnapshotsLeaveOutWhatWasSent) {
    const std::uint32_t id = join();
    moveTo(id, {0.0f, 5.5f, 0.0f});
    GridItemTripleSet sent;
    // The first call sends the nine row-0 items around the centre, and recording them in sent
    // makes the second call return nothing.
    for (const auto& t : triplesOf(host->createVisibleSnapshots(id, sent, false))) {
        sent.insert(t);
    }
    EXPECT_EQ(sent.size(), 9u);
    EXPECT_TRUE(host->createVisibleSnapshots(id, sent, false).empty());

    // An item that gains a block is sent once it is in view and not sent yet.
    withWorld([](World& world) { world.putBlock(BlockData(BlockPos(5, 20, 5), BlockType::Rock)); });
    EXPECT_EQ(triplesOf(host->createVisibleSnapshots(id, sent, false)),
              (std::vector<GridItemTriple>{{2, 1, 2}}));
    // Visible snapshots do not write the initial-snapshot log line.
    EXPECT_FALSE(contains(logText(), "initial snapshot")) << logText();

    struct Case {
        int radius;
        std::size_t items;
    };
    // Radius 0 yields the centre item plus the rock's item above it. Radius -1 yields nothing.
    // Radius 8 covers the whole 4 by 4 by 2 grid: 16 row-0 items plus the one non-empty row-1 item
    // makes 17.
    for (const Case& c : {Case{0, 2}, Case{-1, 0}, Case{8, 17}}) {
        // The radius is read from the host's config on each call, so changing it here takes effect
        // at once.
        host->config.network.visibleSnapshotRadius = c.radius;
        EXPECT_EQ(host->createVisibleSnapshots(id, {}, false).size(), c.items) << c.radius;
    }

    try {
        // An unknown player throws here as well.
        host->createVisibleSnapshots(id + 1, sent, false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create initial snapshot: player is not available");
    }
}

TEST_F(WorldHostSnapshotsTest, ObjectUpdatesInWorldOrderWithLookAndFlags) {
    const std::uint32_t walker = join();
    const std::uint32_t flyer = join("uuid-flyer");
    // The flyer's look and flying flag come from this input, not from the fields set in the world
    // below.
    host->applyInputCommand(Net::InputCommand{flyer, Net::MovementFlags::Flying, 45.0f, -10.0f});
    withWorld([&](World& world) {
        auto* crate = new Crate(500);
        crate->position = {1.0f, 2.0f, 3.0f};
        crate->speed = {0.5f, -1.0f, 0.0f};
        crate->flying = true;
        crate->inWater = true;
        world.addObject(crate);
        Player& w = playerIn(world, walker);
        w.onSurface = true;
        w.inWater = false;
        w.speed = {4.0f, 0.0f, -4.0f};
        Player& f = playerIn(world, flyer);
        f.onSurface = false;
        f.inWater = true;
    });

    const auto updates = host->createObjectUpdates();
    ASSERT_EQ(updates.size(), 3u);
    // Updates follow the order the objects entered the world. The walker, with no input, reports a
    // look of 0, 0.
    EXPECT_EQ(updates[0],
              (Net::ObjectUpdate{walker, -24.0f, 5.5f, -24.0f, 4.0f, 0.0f, -4.0f, 0.0f, 0.0f, 1}));
    EXPECT_EQ(updates[1].objectId, flyer);
    EXPECT_EQ(updates[1].yaw, 45.0f);
    EXPECT_EQ(updates[1].pitch, -10.0f);
    EXPECT_EQ(updates[1].flags, Net::ObjectUpdateFlags::Flying | Net::ObjectUpdateFlags::InWater);
    // Not a player: never reported flying.
    EXPECT_EQ(updates[2], (Net::ObjectUpdate{500, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 4}));
}

} // namespace
} // namespace Mossgrid::Test
