/*
 * Exercises PlantIndex against a small 32-block world split into 8-block regions, with a player
 * keeping the regions around x = 2 in the foreground. The PlantWorld fixture places soil and
 * crops, registers them with onBlockChanged, and runs update with recording callbacks. Those
 * callbacks collect the changed blocks and the water each plant consumed, so the tests can check
 * both the world and what was reported. The tests cover placement rules, region-ordered
 * bookkeeping, the per-type growth interval, water drawn from soil and nearby fluid, drought and
 * soil loss, the per-tick budget with its due queue, and updates that must do nothing.
 */
#include "server/simulation/PlantIndex.h"

#include "core/World.h"
#include "core/WorldCatalog.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace Mossgrid;
using Mossgrid::Test::makeSmallWorld;

namespace {

// Builds a tracker config with 8-block regions and the given foreground and background radii in
// regions. The grace period is zero, so a region drops out on the very next update once no player
// covers it.
ActiveRegionConfig regions(std::int32_t foreground, std::int32_t background) {
    ActiveRegionConfig c;
    c.regionSizeBlocks = 8;
    c.foregroundRadiusRegions = foreground;
    c.backgroundRadiusRegions = background;
    c.deactivationGraceSeconds = 0.0;
    return c;
}

// The small world (x and z from -16 to 15, y from 0 to 31) cut into regions
// of 8 blocks, with a player that keeps the regions around it active.
struct PlantWorld {
    std::unique_ptr<World> world = makeSmallWorld();
    // Foreground radius 1 and background radius 3. With the player in region 0, regions -1 to 1
    // are foreground and farther ones up to 3 are background.
    ActiveRegionTracker tracker{regions(1, 3)};
    PlantIndex index;
    const WorldCatalog& catalog = WorldCatalog::instance();
    // Every block the update reports through its change callback, in the order reported.
    std::vector<BlockData> changed;
    // Each (position, amount) pair passed to the consumption callback, one per plant that drank.
    std::vector<std::pair<BlockPos, std::int32_t>> consumed;

    PlantWorld() { standAt(2.0f); }

    // Moves the only player to (x, 10, 2) at time 0, which recomputes every region's activity
    // level.
    void standAt(float x) { tracker.update({Gl::Point{x, 10.0f, 2.0f}}, 0.0); }

    void put(const BlockPos& p, BlockType type, std::uint8_t quantity = 0, std::uint8_t moisture = 0,
             std::uint8_t stress = 0) {
        // Writes a packed block word: type, quantity, moisture, two zero fields and plant stress.
        world->setBlock(BlockData::fromWord(Packed::make(type, quantity, moisture, 0, 0, stress), p));
    }

    // A crop at p over soil of the given moisture, indexed.
    void crop(const BlockPos& p, std::uint8_t water, std::uint8_t growth, std::uint8_t stress,
              std::uint8_t soilMoisture) {
        // The soil goes directly under the crop, because growth reads moisture from the cell at y
        // - 1.
        put({p.x, p.y - 1, p.z}, BlockType::Soil, 0, soilMoisture);
        put(p, BlockType::Crop, growth, water, stress);
        // Registers the crop only after both blocks are written, passing the block read back from
        // the world.
        index.onBlockChanged(world->getBlock(p), tracker);
    }

    // Runs one tick of dt seconds, letting at most maxPlants plants be processed, and records both
    // callbacks into the fixture's vectors.
    void step(double dt, std::size_t maxPlants = 512) {
        index.update(
            *world, tracker, [this](const BlockData& b) { changed.push_back(b); }, dt, catalog, maxPlants,
            [this](const BlockPos& p, std::int32_t amount) { consumed.emplace_back(p, amount); });
    }

    BlockData at(const BlockPos& p) const { return world->getBlock(p); }
};

const BlockPos cropPos{2, 5, 2};
const BlockPos soilPos{2, 4, 2};

} // namespace

// Placement only succeeds for a registered plant type, in an empty cell, inside the world, with
// soil directly beneath.
TEST(PlantIndex, PlacementNeedsAnEmptyCellOverSoilInsideTheWorld) {
    PlantWorld w;
    w.put({0, 4, 0}, BlockType::Soil);
    w.put({1, 4, 0}, BlockType::Grass);
    w.put({0, 5, 1}, BlockType::Water, 10, 10);
    w.put({0, 4, 1}, BlockType::Soil);
    w.put({3, 0, 3}, BlockType::Soil);
    struct Case {
        const char* name;
        BlockPos p;
        BlockType type;
        bool expected;
    };
    const Case cases[] = {
        {"crop above soil", {0, 5, 0}, BlockType::Crop, true},
        {"crop above grass", {1, 5, 0}, BlockType::Crop, false},
        {"crop into water", {0, 5, 1}, BlockType::Crop, false},
        {"rock above soil", {0, 5, 0}, BlockType::Rock, false},
        {"unregistered type", {0, 5, 0}, static_cast<BlockType>(77), false},
        {"bottom layer", {3, 0, 3}, BlockType::Crop, false},
        {"outside the world", {0, 5, 16}, BlockType::Crop, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlantIndex::canPlantStandAt(*w.world, c.p, c.type, w.catalog), c.expected) << c.name;
    }
}

// plantPositions lists region buckets in order and sorts positions within each bucket. (-3, 9, 5)
// is in region -1, both x = 1 entries are in region 0 (y 2 before 7), and (9, 3, 0) is in region
// 1. The repeated (1, 2, 3) is stored once.
TEST(PlantIndex, KeepsPositionsByRegionInOrder) {
    PlantWorld w;
    const ActiveRegionTracker& t = w.tracker;
    w.index.onBlockChanged(BlockData({9, 3, 0}, BlockType::Crop), t);
    w.index.onBlockChanged(BlockData({1, 7, 0}, BlockType::Crop), t);
    w.index.onBlockChanged(BlockData({-3, 9, 5}, BlockType::Crop), t);
    w.index.onBlockChanged(BlockData({1, 2, 3}, BlockType::Crop), t);
    w.index.onBlockChanged(BlockData({1, 2, 3}, BlockType::Crop), t);
    EXPECT_EQ(w.index.plantPositions(), (std::vector<BlockPos>{{-3, 9, 5}, {1, 2, 3}, {1, 7, 0}, {9, 3, 0}}));

    // A block that is no plant any more leaves; an emptied bucket goes too.
    w.index.onBlockChanged(BlockData({9, 3, 0}, BlockType::Rock), t);
    w.index.removePlant({-3, 9, 5}, t);
    // Removing a position the index never held changes nothing.
    w.index.removePlant({5, 5, 5}, t);
    EXPECT_EQ(w.index.plantPositions(), (std::vector<BlockPos>{{1, 2, 3}, {1, 7, 0}}));
    // Regions -1 and 1 lost their last plant, so only region 0's bucket remains.
    EXPECT_EQ(w.index.plantsByRegion().size(), 1u);
}

// Crops come due every 60 seconds: 59 one-second steps leave 59 in the accumulator and process
// nothing. The 60th step brings it to 60, processes the crop and takes 60 back off, leaving 0.
TEST(PlantIndex, TypeBecomesDueWhenItsIntervalHasPassed) {
    PlantWorld w;
    // Water 3, growth 250, stress 40, over dry soil: the crop drinks its own 3, 250 + 32 caps at
    // 255, and stress 40 - 32 gives 8.
    w.crop(cropPos, 3, 250, 40, 0);
    for (int i = 1; i < 60; ++i) {
        w.step(1.0);
    }
    EXPECT_TRUE(w.changed.empty());
    EXPECT_DOUBLE_EQ(w.index.growthAccumulators().at(toInt(BlockType::Crop)), 59.0);

    w.step(1.0);
    EXPECT_EQ(w.index.processedThisTick(), 1u);
    EXPECT_DOUBLE_EQ(w.index.growthAccumulators().at(toInt(BlockType::Crop)), 0.0);
    // Its own water: stored water 0, growth capped at 255, stress recovered by 32.
    const BlockData crop = w.at(cropPos);
    EXPECT_EQ(crop.moisture(), 0);
    EXPECT_EQ(crop.quantity(), 255);
    EXPECT_EQ(crop.plantStress(), 8);
    EXPECT_EQ(w.changed, std::vector<BlockData>{crop});
    EXPECT_EQ(w.consumed, (std::vector<std::pair<BlockPos, std::int32_t>>{{cropPos, 3}}));
}

// A due plant is still counted as processed even when nothing about it needs to change.
TEST(PlantIndex, FullyGrownCropWithWaterAndNoStressIsLeftAlone) {
    PlantWorld w;
    w.crop(cropPos, 10, 255, 0, 0);
    w.step(60.0);
    EXPECT_EQ(w.index.processedThisTick(), 1u);
    EXPECT_TRUE(w.changed.empty());
    EXPECT_TRUE(w.consumed.empty());
    EXPECT_EQ(w.at(soilPos).moisture(), 0);
}

// The soil must hold at least 24 before the crop drinks. The crop takes 3 from the soil (24 to
// 21), grows 10 + 32 = 42, and stress 20 minus 32 stops at 0.
TEST(PlantIndex, ThirstyCropGrowsFromMoistSoil) {
    PlantWorld w;
    w.crop(cropPos, 0, 10, 20, 24);
    w.step(60.0);
    EXPECT_EQ(w.at(soilPos).moisture(), 21);
    EXPECT_EQ(w.at(cropPos).moisture(), 0);
    EXPECT_EQ(w.at(cropPos).quantity(), 42);
    EXPECT_EQ(w.at(cropPos).plantStress(), 0);
    // The soil is reported before the crop.
    EXPECT_EQ(w.changed, (std::vector<BlockData>{w.at(soilPos), w.at(cropPos)}));
    EXPECT_EQ(w.consumed.size(), 1u);
}

// Soil at 20 is short of 24, so it pulls from fluid. The water beside the soil comes first and
// gives all 2, emptying its cell. The water beside the crop then gives 2, dropping from 5 to 3.
TEST(PlantIndex, SoilDrawsFromFluidAroundInVisitingOrder) {
    PlantWorld w;
    w.crop(cropPos, 0, 10, 0, 20);
    w.put({1, 4, 2}, BlockType::Water, 2, 2); // beside the soil: visited first
    w.put({3, 5, 2}, BlockType::Water, 5, 5); // beside the crop, later in the order
    w.step(60.0);
    EXPECT_EQ(w.at({1, 4, 2}), BlockData({1, 4, 2}, BlockType::Empty));
    EXPECT_EQ(w.at({3, 5, 2}).quantity(), 3);
    EXPECT_EQ(w.at({3, 5, 2}).moisture(), 3);
    // 20 + 2 + 2 reaches the required 24; the crop then drinks 3 of it.
    EXPECT_EQ(w.at(soilPos).moisture(), 21);
    EXPECT_EQ(w.at(cropPos).quantity(), 42);
    ASSERT_EQ(w.changed.size(), 4u);
    EXPECT_EQ(w.changed[0].position, (BlockPos{1, 4, 2}));
    EXPECT_EQ(w.changed[1].position, (BlockPos{3, 5, 2}));
}

// Each dry step adds 16 stress, so after 15 steps stress is 240 and the 16th step (256) kills the
// crop. The dead cell is emptied and leaves the index.
TEST(PlantIndex, DroughtKillsAtTheSixteenthDryStep) {
    PlantWorld w;
    w.crop(cropPos, 0, 100, 0, 0);
    for (int i = 1; i < 16; ++i) {
        w.step(60.0);
        ASSERT_EQ(w.at(cropPos).plantStress(), 16 * i) << i;
    }
    EXPECT_TRUE(w.consumed.empty());
    w.step(60.0);
    const BlockData dead = w.at(cropPos);
    EXPECT_EQ(dead.type(), BlockType::Empty);
    EXPECT_EQ(dead.quantity(), 0);
    EXPECT_EQ(dead.plantStress(), 0);
    EXPECT_TRUE(w.index.plantPositions().empty());
}

// Replacing the soil with rock kills the crop in one step, and only that one block is reported.
TEST(PlantIndex, CropWithoutSoilDies) {
    PlantWorld w;
    w.crop(cropPos, 50, 100, 0, 30);
    w.put(soilPos, BlockType::Rock);
    w.step(60.0);
    EXPECT_EQ(w.at(cropPos).type(), BlockType::Empty);
    EXPECT_EQ(w.at(cropPos).moisture(), 50); // only type, growth and stress are cleared
    EXPECT_EQ(w.changed.size(), 1u);
    EXPECT_TRUE(w.index.plantPositions().empty());
}

// With a budget of 1, the first step queues the three real crops and processes a, leaving 2. The
// rock at stale is indexed as a crop but never queued because its world type is wrong.
TEST(PlantIndex, QueueIsWorkedOffWithinTheBudgetBeforeItIsRefilled) {
    PlantWorld w;
    const BlockPos a{1, 5, 1}, b{2, 5, 1}, c{3, 5, 1}, stale{4, 5, 1};
    for (const BlockPos& p : {a, b, c}) {
        w.crop(p, 10, 0, 0, 0);
    }
    w.index.onBlockChanged(BlockData(stale, BlockType::Crop), w.tracker); // indexed, but rock in the world
    w.put(stale, BlockType::Rock);

    w.step(60.0, 1);
    EXPECT_EQ(w.index.dueQueue().size(), 2u);
    EXPECT_EQ(w.at(a).quantity(), 32);
    // The queue is not refilled while it still holds entries, so these steps only process b and
    // then c. Meanwhile the accumulator grows 60 each step, reaching 120.
    w.step(60.0, 1);
    w.step(60.0, 1);
    EXPECT_EQ(w.at(c).quantity(), 32);
    EXPECT_TRUE(w.index.dueQueue().empty());
    // Backlog of the three ticks: due again at once.
    w.step(60.0, 1);
    EXPECT_EQ(w.at(a).quantity(), 64);
    EXPECT_DOUBLE_EQ(w.index.growthAccumulators().at(toInt(BlockType::Crop)), 120.0);
    // The stale entry was never queued (wrong type) and stays until it is a plant's again.
    EXPECT_EQ(w.index.plantPositions().size(), 4u);
}

// The crop at (2, 5, 1) is queued behind the first, then turned to rock. When it comes up it is
// dropped without being counted and removed from the index.
TEST(PlantIndex, StaleQueuedEntryIsDroppedWhenItComesUp) {
    PlantWorld w;
    w.crop({1, 5, 1}, 10, 0, 0, 0);
    w.crop({2, 5, 1}, 10, 0, 0, 0);
    w.step(60.0, 1);
    w.put({2, 5, 1}, BlockType::Rock); // replaced while queued
    w.step(60.0, 1);
    EXPECT_EQ(w.index.processedThisTick(), 0u);
    EXPECT_EQ(w.index.plantPositions(), std::vector<BlockPos>{BlockPos(1, 5, 1)});
}

// Near is in region 0 and far in region 1. With a budget of 1 the first step processes near and
// leaves far queued.
TEST(PlantIndex, CropThatLeftTheForegroundIsSkippedButKept) {
    PlantWorld w;
    const BlockPos near{2, 5, 2}, far{10, 5, 2}; // regions 0 and 1
    w.crop(near, 10, 0, 0, 0);
    w.crop(far, 10, 0, 0, 0);
    w.step(60.0, 1);
    EXPECT_EQ(w.at(near).quantity(), 32);

    // In region -1 the foreground covers regions -2 to 0, so region 1 becomes background.
    w.standAt(-4.0f); // region -1: region 1 falls to the background
    ASSERT_EQ(w.tracker.levelOf({1, 0}), ActivityLevel::Background);
    // The queued far crop is skipped rather than processed. The queue empties, but both positions
    // stay indexed.
    w.step(1.0, 1);
    EXPECT_EQ(w.index.processedThisTick(), 0u);
    EXPECT_EQ(w.at(far).quantity(), 0);
    EXPECT_TRUE(w.index.dueQueue().empty());
    EXPECT_EQ(w.index.plantPositions().size(), 2u);
}

TEST(PlantIndex, NothingIsProcessedWithoutForegroundOrWithAnUnusableStep) {
    PlantWorld w;
    w.crop(cropPos, 10, 0, 0, 0);
    // An update with no players and a zero grace period removes every region from the foreground
    // at once.
    w.tracker.update({}, 1.0); // no player: every region drops out at once
    ASSERT_TRUE(w.tracker.foregroundRegions().empty());
    w.step(100.0);
    // With no foreground the accumulator still grows (100 here), but no plant is touched.
    EXPECT_DOUBLE_EQ(w.index.growthAccumulators().at(toInt(BlockType::Crop)), 100.0);
    EXPECT_TRUE(w.changed.empty());

    w.standAt(2.0f);
    // A dt of zero, negative, infinite or NaN is ignored completely, and so is a zero budget, so
    // the accumulator stays at 100.
    for (double dt :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        w.step(dt);
    }
    w.step(1.0, 0);
    EXPECT_DOUBLE_EQ(w.index.growthAccumulators().at(toInt(BlockType::Crop)), 100.0);
    EXPECT_TRUE(w.changed.empty());
}
