/*
 * Tests World and GuardedWorld with GoogleTest. World turns block positions into grid items and
 * cells, keeps empty and non-opaque counters and a hidden flag for each grid item, reports edits
 * to a WorldListener and owns the dynamic objects added to it. makeWorld captures the stderr line
 * the constructor prints, so a test can compare it or keep it out of the output. RecordingListener
 * records every notification. CountedPlayer bumps a global counter on destruction, so a test that
 * reads it must reset it first.
 */
#include "core/World.h"
#include "core/GuardedWorld.h"
#include "core/Player.h"
#include "core/WorldListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Mossgrid;

namespace {

// Keeps grid-item positions in notification order, duplicates included, so tests can compare exact
// sequences.
struct RecordingListener : WorldListener {
    std::vector<GridItemPos> changed;
    int cleared = 0;
    void worldCleared() override { ++cleared; }
    void gridItemChanged(const GridItemPos& pos) override { changed.push_back(pos); }
};

// Shared by every CountedPlayer and never reset automatically; all tests run in one process.
int destroyedPlayers = 0;

struct CountedPlayer : Player {
    using Player::Player;
    ~CountedPlayer() override { ++destroyedPlayers; }
};

// A world whose constructor line is kept out of the test output.
std::unique_ptr<World> makeWorld(const GridConfig& config, std::int32_t bottomY,
                                 std::string* line = nullptr) {
    // Capture has to start before construction. It is ended whether or not the caller asked for
    // the line, so later stderr is not swallowed.
    testing::internal::CaptureStderr();
    auto world = std::make_unique<World>(config, bottomY);
    const std::string out = testing::internal::GetCapturedStderr();
    if (line) {
        *line = out;
    }
    return world;
}

// One packed word per cell, itemVolume() in all, which is the count setGridItem accepts.
std::vector<PackedBlock> filled(const GridConfig& c, BlockType t) {
    return std::vector<PackedBlock>(static_cast<std::size_t>(c.itemVolume()), Packed::make(t));
}

} // namespace

TEST(World, LimitsAndBoundsOfTheDefaultGrid) {
    std::string line;
    // 24 blocks per item times 42 items gives a width of 1008, split as -504..504 in x and z. 1
    // times 512 gives a height of 512 from bottom 0, so the centre y is 256.
    auto world = makeWorld(GridConfig(24, 1, 42, 512), 0, &line);
    EXPECT_EQ(line, "world limits: [-504, 0, -504][504, 512, 504]\n");
    EXPECT_EQ(world->getYOffset(), 0);
    EXPECT_EQ(world->getBounds().center, (Gl::Point{0, 256, 0}));
    EXPECT_EQ(world->getBounds().size, (Gl::Vector{1008, 512, 1008}));
    EXPECT_EQ(world->getPlayer(), nullptr);
    EXPECT_EQ(world->getListener(), nullptr);
    EXPECT_EQ(world->objectCount(), 0u);
    EXPECT_EQ(world->getGrid().itemCount(), 0u);

    line.clear();
    // 8 times 4 gives a width of 32, so -16..16. 16 times 4 gives a height of 64 from -64 up to 0,
    // with centre y -32.
    auto low = makeWorld(GridConfig(8, 16, 4, 4), -64, &line);
    EXPECT_EQ(line, "world limits: [-16, -64, -16][16, 0, 16]\n");
    EXPECT_EQ(low->getBounds().center, (Gl::Point{0, -32, 0}));
    // The lowest row is grid row 0, local row 0.
    EXPECT_EQ(low->gridItemPosOf({0, -64, 0}), GridItemPos(2, 0, 2));
    // x = 0 is 16 blocks past -16, and 16 / 8 is item 2; the same holds for z. y = -64 is the
    // bottom row. The position is the first block of item (2, 0, 2), so its cell index is 0.
    EXPECT_EQ(low->cellIndexOf({0, -64, 0}), 0);
}

TEST(World, RejectsBottomsAndSizesWithoutCells) {
    const GridConfig c(8, 16, 4, 4);
    // None of these bottoms is a multiple of the item height 16, unlike the accepted -64 and 0.
    // The empty capture shows the throw comes before the limits line is printed.
    for (std::int32_t bottom : {-70, -10, 70, 1}) {
        testing::internal::CaptureStderr();
        EXPECT_THROW(World(c, bottom), std::invalid_argument) << bottom;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // 2147483584 is a multiple of 16, but adding the height 64 gives 2^31, one past the 32-bit
    // maximum.
    EXPECT_THROW(World(c, 2147483647 - 63), std::invalid_argument); // top past 32 bits
    EXPECT_THROW(World(GridConfig{}, 0), std::invalid_argument);
    GridConfig zeroHeight = c;
    zeroHeight.itemHeight = 0;
    EXPECT_THROW(World(zeroHeight, 0), std::invalid_argument);
}

TEST(World, OddWidthKeepsEveryEditInsideTheGrid) {
    // Width 3 items of 5: 15 blocks, x and z from -7 to 7.
    auto world = makeWorld(GridConfig(5, 2, 3, 2), 0);
    RecordingListener listener;
    world->setListener(&listener);
    // The minimum limit is inclusive and the maximum is one past the last block: 15 blocks give
    // -7..7, and a height of 2 times 2 gives rows 0..3.
    EXPECT_EQ(world->getMinLimits(), BlockPos(-7, 0, -7));
    EXPECT_EQ(world->getMaxLimits(), BlockPos(8, 4, 8));
    EXPECT_TRUE((Gl::Point{7, 0, 0}).isInside(world->getBounds()));
    EXPECT_FALSE((Gl::Point{-8, 0, 0}).isInside(world->getBounds()));

    // Corners and item borders land in the right grid item and cell.
    struct Case {
        BlockPos pos;
        GridItemPos item;
    };
    // Trace for (-3, 1, 0): x offset 4 / 5 = 0, y 1 / 2 = 0, z offset 7 / 5 = 1, giving (0, 0, 1).
    // For (-2, 2, 0): 5 / 5 = 1, 2 / 2 = 1, 7 / 5 = 1.
    const std::vector<Case> cases{
        {{-7, 0, -7}, {0, 0, 0}}, {{7, 3, 7}, {2, 1, 2}}, {{-3, 1, 0}, {0, 0, 1}},
        {{-2, 2, 0}, {1, 1, 1}},  {{2, 0, 3}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        const BlockData rock(c.pos, BlockType::Rock);
        world->setBlock(rock);
        ASSERT_FALSE(listener.changed.empty());
        EXPECT_EQ(listener.changed.back(), c.item) << c.pos;
        EXPECT_EQ(world->getBlock(c.pos), rock) << c.pos;
        // The item's block array holds the raw word at the index cellIndexOf gives.
        EXPECT_EQ(world->getGridItem(c.item)->blocks[static_cast<std::size_t>(world->cellIndexOf(c.pos))],
                  rock.word);
    }
    const std::size_t items = world->getGrid().itemCount();
    listener.changed.clear();

    // Outside the limits nothing is written, created or reported.
    for (const BlockPos& p :
         {BlockPos{-8, 0, 0}, BlockPos{8, 0, 0}, BlockPos{0, -1, 0}, BlockPos{0, 4, 0}, BlockPos{0, 0, -8},
          BlockPos{0, 0, 8}, BlockPos{2147483647, 0, 0}, BlockPos{-2147483647 - 1, -2147483647 - 1, 0}}) {
        // Each face is tested one step past the limit, along with the 32-bit extremes. Neither
        // setBlock nor putBlock writes, and the read returns word 0 at the requested position.
        world->setBlock(BlockData(p, BlockType::Rock));
        world->putBlock(BlockData(p, BlockType::Water));
        const BlockData read = world->getBlock(p);
        EXPECT_EQ(read.word, 0u) << p;
        EXPECT_EQ(read.position, p);
    }
    // Each position is one step past the 3 x 2 x 3 grid along a single axis.
    for (const GridItemPos& g : {GridItemPos{3, 0, 0}, GridItemPos{0, -1, 0}, GridItemPos{0, 0, 3}}) {
        world->setGridItem(g, filled(world->getGridConfig(), BlockType::Rock));
    }
    EXPECT_EQ(world->getGrid().itemCount(), items);
    EXPECT_TRUE(listener.changed.empty());
}

TEST(World, CountersFollowEveryEdit) {
    const GridConfig c(4, 2, 2, 2);
    // itemVolume() here is 4 x 2 x 4 = 32.
    const std::int32_t v = c.itemVolume();
    auto world = makeWorld(c, 0);
    const BlockPos p(-4, 1, 3);
    // (-4, 1, 3) is x offset 0 -> 0, y 1 / 2 -> 0 and z offset 7 / 4 -> 1, so item (0, 0, 1).
    const GridItemPos g = world->gridItemPosOf(p);

    EXPECT_EQ(world->getBlock(p), BlockData::fromWord(0, p));
    EXPECT_EQ(world->getGridItem(g), nullptr); // a read creates nothing

    struct Step {
        int type;
        std::int32_t empty, nonOpaque;
    };
    const std::vector<Step> steps{
        {0, v, v},         // writing empty still creates the grid item
        {1, v - 1, v - 1}, // rock
        {3, v - 1, v},     // rock -> water: still filled, no longer opaque
        {5, v - 1, v},     // water -> crop: both not opaque
        {9, v - 1, v - 1}, // an unknown type counts as opaque
        {2, v - 1, v - 1}, // unknown -> grass
        {0, v, v},         // back to empty
    };
    // Every step rewrites the same cell, so each counter is v or v - 1, depending only on that
    // cell's current type.
    for (const Step& s : steps) {
        world->setBlock(BlockData(p, static_cast<BlockType>(s.type)));
        const GridItem* item = world->getGridItem(g);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->emptyCount, s.empty) << "type " << s.type;
        EXPECT_EQ(item->nonOpaqueCount, s.nonOpaque) << "type " << s.type;
    }

    // The same word twice changes no counter but is still reported.
    RecordingListener listener;
    world->setListener(&listener);
    // Rewriting an identical word still sends a notification, so both calls appear.
    world->setBlock(BlockData(p, BlockType::Rock));
    world->setBlock(BlockData(p, BlockType::Rock));
    EXPECT_EQ(world->getGridItem(g)->emptyCount, v - 1);
    EXPECT_EQ(listener.changed, (std::vector<GridItemPos>{g, g}));
}

TEST(World, SetGridItemReplacesAndRecounts) {
    const GridConfig c(2, 1, 2, 1);
    auto world = makeWorld(c, 0);
    RecordingListener listener;
    world->setListener(&listener);

    // These four words fill the 2 x 1 x 2 volume. Empty with quantity 7 still counts as empty,
    // water and empty count as non-opaque, and type 42 counts as opaque, giving 1 and 2.
    std::vector<PackedBlock> words{Packed::make(BlockType::Rock), Packed::make(BlockType::Water, 200),
                                   Packed::make(BlockType::Empty, 7),
                                   Packed::make(static_cast<BlockType>(42))};
    world->setGridItem({1, 0, 0}, words);
    const GridItem* item = world->getGridItem({1, 0, 0});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->blocks, words);
    EXPECT_EQ(item->emptyCount, 1);
    EXPECT_EQ(item->nonOpaqueCount, 2);
    // Cell 1 maps back to a block position whose read carries the quantity 200.
    EXPECT_EQ(world->getBlock(world->blockPosOf({1, 0, 0}, 1)).quantity(), 200);
    EXPECT_EQ(listener.changed, (std::vector<GridItemPos>{{1, 0, 0}}));

    // A wrong count changes nothing.
    for (std::size_t n : {std::size_t{5}, std::size_t{3}, std::size_t{0}}) {
        // The counts 5, 3 and 0 are above, below and at zero against a volume of 4. The check
        // applies to an existing item and to an absent one alike.
        try {
            world->setGridItem({1, 0, 0}, std::vector<PackedBlock>(n, Packed::make(BlockType::Soil)));
            ADD_FAILURE() << "accepted " << n << " words";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Grid item block count does not match configured volume");
        }
        EXPECT_THROW(
            world->setGridItem({0, 0, 1}, std::vector<PackedBlock>(n, Packed::make(BlockType::Soil))),
            std::invalid_argument);
    }
    EXPECT_EQ(world->getGridItem({1, 0, 0})->blocks, words);
    EXPECT_EQ(world->getGridItem({0, 0, 1}), nullptr);
    // Only the first, accepted replacement was reported.
    EXPECT_EQ(listener.changed.size(), 1u);
}

TEST(World, HiddenFlagsFollowNeighbours) {
    // 3 x 3 x 3 grid items of 2 x 1 x 2 blocks.
    const GridConfig c(2, 1, 3, 3);
    auto world = makeWorld(c, 0);
    // An absent grid item counts as not hidden.
    auto hidden = [&](GridItemPos p) {
        const GridItem* item = world->getGridItem(p);
        return item && item->isHidden();
    };

    // Alone in the grid: its neighbours are absent.
    world->setGridItem({1, 1, 1}, filled(c, BlockType::Rock));
    // Its neighbours are absent, so it is not closed in.
    EXPECT_FALSE(hidden({1, 1, 1}));

    // Fills all 27 grid items with rock.
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            for (std::int32_t z = 0; z < 3; ++z) {
                world->setGridItem({x, y, z}, filled(c, BlockType::Rock));
            }
        }
    }
    // Neighbours outside the grid count as closed: even the corners are hidden.
    for (const GridItemPos& p :
         {GridItemPos{1, 1, 1}, GridItemPos{0, 0, 0}, GridItemPos{2, 2, 2}, GridItemPos{0, 1, 2}}) {
        EXPECT_TRUE(hidden(p)) << p;
    }

    // Taking one rock out of (0, 1, 1) opens its neighbours at once, not itself.
    const BlockPos hole = world->blockPosOf({0, 1, 1}, 3);
    world->setBlock(BlockData(hole, BlockType::Empty));
    EXPECT_TRUE(hidden({0, 1, 1}));
    for (const GridItemPos& p : {GridItemPos{1, 1, 1}, GridItemPos{0, 0, 1}, GridItemPos{0, 2, 1},
                                 GridItemPos{0, 1, 0}, GridItemPos{0, 1, 2}}) {
        EXPECT_FALSE(hidden(p)) << p;
    }
    EXPECT_TRUE(hidden({2, 1, 1}));
    EXPECT_TRUE(hidden({1, 0, 1}));

    // Water keeps it open; rock closes it again.
    world->setBlock(BlockData(hole, BlockType::Water));
    EXPECT_FALSE(hidden({1, 1, 1}));
    world->setBlock(BlockData(hole, BlockType::Rock));
    EXPECT_TRUE(hidden({1, 1, 1}));
    EXPECT_TRUE(hidden({0, 1, 2}));

    // Replacing a grid item as a whole updates its neighbours too.
    world->setGridItem({2, 2, 2}, filled(c, BlockType::Crop));
    // Crop is non-opaque. (2, 2, 2) itself stays hidden because its neighbours are rock or outside
    // the grid, but its in-grid neighbours open.
    EXPECT_TRUE(hidden({2, 2, 2}));
    EXPECT_FALSE(hidden({1, 2, 2}));
    EXPECT_FALSE(hidden({2, 1, 2}));
    EXPECT_TRUE(hidden({1, 1, 1}));
}

TEST(World, SingleGridItemWorldIsHidden) {
    const GridConfig c(2, 2, 1, 1);
    auto world = makeWorld(c, 0);
    world->setBlock(BlockData({0, 0, 0}, BlockType::Water));
    // Hidden depends on neighbours, not on the item's own blocks. Every neighbour lies outside the
    // grid, so the item is hidden even though it holds water.
    EXPECT_TRUE(world->getGridItem({0, 0, 0})->isHidden());
}

TEST(World, ObjectsAndTheRememberedPlayer) {
    // Reset because the counter is global.
    destroyedPlayers = 0;
    {
        auto world = makeWorld(GridConfig(2, 1, 2, 1), 0);
        auto* a = new CountedPlayer(1);
        auto* b = new CountedPlayer(2);
        auto* c = new CountedPlayer(3);
        // Null and duplicates are ignored. The remembered player is the most recently added one;
        // later, adding a and then b makes b the player.
        world->addObject(nullptr);
        world->addObject(a);
        world->addObject(b);
        world->addObject(c);
        world->addObject(b); // already held: not added twice
        EXPECT_EQ(world->objectCount(), 3u);
        EXPECT_EQ(world->getPlayer(), c);

        std::vector<std::uint32_t> ids;
        world->forEachObject([&](DynamicObject* o) { ids.push_back(o->id); });
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));

        // Of two objects with one id the later is found.
        auto* twin = new Player(2);
        world->addObject(twin);
        EXPECT_EQ(world->lastObjectWithId(2), twin);
        EXPECT_EQ(world->lastObjectWithId(4), nullptr);
        world->removeObject(twin);
        EXPECT_EQ(world->lastObjectWithId(2), b);
        delete twin;

        // The remembered player falls back to the first one left.
        world->removeObject(c);
        EXPECT_EQ(world->getPlayer(), a);
        world->removeObject(c);
        world->removeObject(nullptr);
        EXPECT_EQ(world->objectCount(), 2u);
        world->removeObject(b);
        EXPECT_EQ(world->getPlayer(), a);
        world->removeObject(a);
        EXPECT_EQ(world->getPlayer(), nullptr);
        EXPECT_EQ(world->objectCount(), 0u);

        // Removed objects belong to the caller again.
        WorldObject* gone = c;
        // Only c has been destroyed so far, which is why destroyedPlayers is 1 below.
        delete c;
        world->removeObject(gone); // a deleted object is never dereferenced
        world->addObject(a);
        world->addObject(b);
        EXPECT_EQ(world->getPlayer(), b);
        EXPECT_EQ(destroyedPlayers, 1);

        // The throw occurs even while objects are held and, at 319, when none are.
        EXPECT_THROW(world->forEachObject(nullptr), std::bad_function_call);
        world->removeObject(a);
        world->removeObject(b);
        EXPECT_THROW(world->forEachObject(std::function<void(DynamicObject*)>{}), std::bad_function_call);
        // Re-adding a and b hands them back to the world, so its destruction brings the count to
        // 3: c, a and b.
        world->addObject(a);
        world->addObject(b);
    }
    // The world deleted what it held.
    EXPECT_EQ(destroyedPlayers, 3);
}

TEST(World, ClearEmptiesTheGridAndKeepsObjects) {
    auto world = makeWorld(GridConfig(2, 1, 2, 1), 0);
    world->clear(); // no listener: nothing to tell
    world->addObject(new Player(1));
    world->setBlock(BlockData({0, 0, 0}, BlockType::Rock));
    world->setBlock(BlockData({-2, 0, -2}, BlockType::Rock));

    RecordingListener listener;
    world->setListener(&listener);
    // Clearing sends a single worldCleared and no per-item notifications. The 2 x 1 x 2 slots
    // remain but hold no items, and objects are untouched.
    world->clear();
    EXPECT_EQ(listener.cleared, 1);
    EXPECT_TRUE(listener.changed.empty());
    EXPECT_EQ(world->getGrid().itemCount(), 0u);
    EXPECT_EQ(world->getGrid().slotCount(), 4u);
    EXPECT_EQ(world->getBlock({0, 0, 0}).word, 0u);
    EXPECT_EQ(world->objectCount(), 1u);
    EXPECT_NE(world->getPlayer(), nullptr);

    // Destroying the world tells no one.
    world.reset();
    EXPECT_EQ(listener.cleared, 1);
    EXPECT_TRUE(listener.changed.empty());
}

TEST(GuardedWorld, SwapHandsBackThePreviousWorld) {
    // A GuardedWorld starts without a world. swapWorld installs the new one and returns the
    // previous one to the caller, which is null the first time.
    GuardedWorld guarded;
    EXPECT_EQ(guarded.world, nullptr);
    auto first = makeWorld(GridConfig(2, 1, 2, 1), 0);
    World* firstPtr = first.get();
    EXPECT_EQ(guarded.swapWorld(std::move(first)), nullptr);
    EXPECT_EQ(guarded.world.get(), firstPtr);
    auto old = guarded.swapWorld(makeWorld(GridConfig(2, 1, 2, 1), 0));
    EXPECT_EQ(old.get(), firstPtr);
    EXPECT_NE(guarded.world.get(), firstPtr);
}
