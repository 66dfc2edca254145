/*
 * Tests the world host's plant pass and plant index. Each test builds the same small scene through
 * the fixture: a joined player keeps the region active, and a crop sits on soil with a lake block
 * beside the soil. The engine is halted, so only the calls the tests make change the world. Queued
 * block updates are drained to see what a pass or a placement broadcast.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace Mossgrid::Test {
namespace {

class WorldHostPlantsTest : public WorldHostFixture {
protected:
    WorldHostPlantsTest() {
        config.network.objectUpdateRateHz = 0; // ticks of one second
    }

    // A player near the crop keeps its region in the foreground.
    void startNearCrop() {
        // Halting before the join keeps the engine from changing blocks or the player afterwards.
        // Updating active regions after the join takes in the region that the player's presence
        // keeps active.
        startHost();
        haltEngine();
        join();
        host->updateActiveRegions();
        withWorld([&](World& world) {
            world.setBlock(BlockData::fromWord(Packed::make(BlockType::Soil, 0, 0), soil));
            world.setBlock(BlockData::fromWord(Packed::make(BlockType::Water, 200, 200), lake));
        });
        // The crop goes in through applyBlockUpdate rather than setBlock, so it passes the host's
        // placement rule and is entered in the plant index.
        host->applyBlockUpdate(Net::BlockUpdate{crop, Packed::make(BlockType::Crop, 1), false});
        // Drains the placement's own update, so later checks see only what plant passes queue.
        host->takeBlockUpdates();
    }

    // Drains the queue into a set, so the order and any repeated positions do not matter to the
    // comparisons.
    std::set<BlockPos> updatedPositions() {
        std::set<BlockPos> positions;
        for (const Net::BlockUpdate& u : host->takeBlockUpdates()) {
            positions.insert(u.position);
        }
        return positions;
    }

    BlockData at(const BlockPos& p) {
        return withWorld([&](World& world) { return world.getBlock(p); });
    }

    const BlockPos crop{-20, 2, -24};
    const BlockPos soil{-20, 1, -24};
    const BlockPos lake{-19, 1, -24};
};

TEST_F(WorldHostPlantsTest, CropDrinksFromTheSoilFedByTheLakeBeside) {
    startNearCrop();
    // Fifty-nine calls leave nothing queued and the sixtieth changes blocks, so in this setup the
    // crop acts once every 60 calls.
    for (int i = 1; i < 60; ++i) {
        host->updatePlants();
    }
    EXPECT_TRUE(updatedPositions().empty());

    host->updatePlants();
    // After that one step the lake reads 176, the soil moisture 21 and the crop 33, and all three
    // positions are broadcast.
    EXPECT_EQ(at(lake).quantity(), 176);
    EXPECT_EQ(at(soil).moisture(), 21);
    EXPECT_EQ(at(crop).quantity(), 33);
    EXPECT_EQ(updatedPositions(), (std::set<BlockPos>{crop, soil, lake}));
    EXPECT_TRUE(host->materialSimulation.isActive({-16, 5, -20}));
    // What the crop used goes to the air of its region.
    EXPECT_DOUBLE_EQ(host->waterCycle.vaporAt(host->activeRegions.regionOfBlock(crop)), 3.0);
}

TEST_F(WorldHostPlantsTest, CropWithoutSoilDiesAndLeavesTheIndex) {
    startNearCrop();
    // Writing straight to the world bypasses the host, so the index still lists the crop until a
    // plant step finds it without soil.
    withWorld([&](World& world) { world.setBlock(BlockData(soil, BlockType::Rock)); });
    for (int i = 0; i < 60; ++i) {
        host->updatePlants();
    }
    // One step of 60 calls removes the crop, broadcasts only its position and drops it from the
    // index.
    EXPECT_TRUE(at(crop).isEmpty());
    EXPECT_EQ(updatedPositions(), std::set<BlockPos>{crop});
    EXPECT_TRUE(host->plantIndex.plantPositions().empty());
}

TEST_F(WorldHostPlantsTest, PlacementAndRemovalKeepTheIndexCurrent) {
    startNearCrop();
    EXPECT_EQ(host->plantIndex.plantPositions(), std::vector<BlockPos>{crop});
    // A crop on grass is refused and not indexed.
    host->applyBlockUpdate(Net::BlockUpdate{BlockPos(-10, 1, -24), Packed::make(BlockType::Crop, 1), false});
    // The refused placement leaves the grass position empty and adds nothing to the index.
    EXPECT_TRUE(at({-10, 1, -24}).isEmpty());
    // Overwriting the crop with Empty through the host is what removes it from the index.
    host->applyBlockUpdate(Net::BlockUpdate{crop, Packed::make(BlockType::Empty), false});
    EXPECT_TRUE(host->plantIndex.plantPositions().empty());
}

} // namespace
} // namespace Mossgrid::Test
