/*
 * Tests the survival side of the world host: thirst and damage over measured time, the status it
 * reports, and refills from water the player looks at. startWithPlayer gives the survival updater
 * a clock the test owns and lines lastSurvivalUpdate up with it, so each advance moves time by an
 * exact amount and runs one update. Water a player drinks is credited as vapour to the player's
 * region, but only while the water cycle is on. WorldHostRefillTest adds water blocks and looks to
 * reach refillPlayer's aim, reach and refusal paths.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Mossgrid::Test {
namespace {

using Clock = std::chrono::steady_clock;
using Server::PlayerLook;
using Server::RefillOutcome;

class WorldHostSurvivalTest : public WorldHostFixture {
protected:
    // Set in the constructor, before startHost, so the player joins with survival on.
    WorldHostSurvivalTest() { config.survival.enabled = true; }

    // Starts the host with a still world and a clock the test moves.
    std::uint32_t startWithPlayer() {
        startHost();
        haltEngine();
        // The clock is swapped and the last update is reset before the join, so the first advance
        // measures exactly from now.
        host->survivalUpdater.setClock([this] { return now; });
        host->lastSurvivalUpdate = now;
        return join();
    }

    void advance(double seconds) {
        // The double seconds are cast to the clock's own duration before being added.
        now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        host->updatePlayerSurvival();
    }

    // An arbitrary fixed start, well above zero.
    Clock::time_point now{std::chrono::hours(1000)};
};

TEST_F(WorldHostSurvivalTest, ThirstAndDamageFollowTheMeasuredTime) {
    const std::uint32_t id = startWithPlayer();
    const ActiveRegionPos region = host->activeRegions.regionOf({-24.0f, 5.5f, -24.0f});

    // At a walking pace, 562.5 s uses one 250 ml serving: 2000 ml drops to 1750 with no thirst
    // left pending.
    advance(562.5);
    Net::SurvivalStatus status = host->createSurvivalStatus(id);
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(status.waterMl, 1750.0);
    EXPECT_EQ(status.pendingThirstMl, 0.0);
    // The serving drunk returns to the air: 250 ml is 10 water units.
    EXPECT_DOUBLE_EQ(host->waterCycle.vaporAt(region), 10.0);

    advance(10000.0);
    status = host->createSurvivalStatus(id);
    EXPECT_EQ(status.waterMl, 0.0);
    EXPECT_EQ(status.health, 0.0);
    EXPECT_EQ(status.maxHealth, 100.0);
    EXPECT_EQ(status.emptyGraceSeconds, 600.0);
    // Drinking the whole 2000 ml at 25 ml a unit gives 80 units of vapour.
    EXPECT_DOUBLE_EQ(host->waterCycle.vaporAt(region), 80.0);

    // Ticks without elapsed time change nothing.
    host->updatePlayerSurvival();
    EXPECT_EQ(host->createSurvivalStatus(id), status);
}

TEST_F(WorldHostSurvivalTest, SprintInputDrinksFasterAndVapourNeedsTheWaterCycle) {
    config.waterCycle.enabled = false;
    // Input flags are written under survivalMutex, the same lock the survival update uses.
    const std::uint32_t id = startWithPlayer();
    {
        std::lock_guard<std::mutex> lock(host->survivalMutex);
        host->inputFlags[id] = Net::MovementFlags::Forward | Net::MovementFlags::Sprint;
    }
    // With sprint input, 375 s, just past it, already costs a serving; walking took 562.5 s, 1.5
    // times as long.
    advance(375.0 + 1e-6);
    EXPECT_EQ(host->createSurvivalStatus(id).waterMl, 1750.0);
    EXPECT_TRUE(host->waterCycle.vaporRegions().empty());
}

TEST_F(WorldHostSurvivalTest, StatusOfUnknownPlayersAndDisabledSurvival) {
    config.survival.enabled = false;
    const std::uint32_t id = startWithPlayer();
    // An unknown id yields a default status, not an error.
    EXPECT_EQ(host->createSurvivalStatus(id + 1), Net::SurvivalStatus{});
    advance(600.0);
    const Net::SurvivalStatus status = host->createSurvivalStatus(id);
    EXPECT_FALSE(status.enabled);
    // With survival off the water stays at 2000 after 600 s, yet the limits are still reported.
    EXPECT_EQ(status.waterMl, 2000.0);
    EXPECT_EQ(status.maxHealth, 100.0);
    EXPECT_EQ(status.emptyGraceSeconds, 600.0);
}

class WorldHostRefillTest : public WorldHostSurvivalTest {
protected:
    // Player 1 stands at (-24, 5.5, -24) with its eye at y = 10.5 (cells of
    // y = 11) and, without any input, looks towards -z.
    std::uint32_t startEmptyHanded() {
        const std::uint32_t id = startWithPlayer();
        // An empty pack leaves room for a full refill.
        withWorld([&](World& world) { playerIn(world, id).hydration.waterMl = 0.0; });
        return id;
    }
    void putWater(const BlockPos& p, std::uint8_t quantity) {
        withWorld([&](World& world) {
            world.setBlock(BlockData::fromWord(Packed::make(BlockType::Water, quantity, quantity), p));
        });
    }
};

TEST_F(WorldHostRefillTest, RefillsFromALakeInViewAndBroadcastsTheBlock) {
    const std::uint32_t id = startEmptyHanded();
    const BlockPos lake{-24, 11, -30};
    putWater(lake, 255);
    // Drains what the join queued, so only the refill's update remains.
    host->takeBlockUpdates();

    const RefillOutcome r = host->refillPlayer(id);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.message, "Refilled 2000 ml");
    // Filling 2000 ml takes 80 units at 25 ml each, so 255 drops to 175.
    EXPECT_EQ(r.sourceQuantity, 175);
    const std::vector<Net::BlockUpdate> updates = host->takeBlockUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].position, lake);
    // The broadcast carries exactly the word of the changed block.
    EXPECT_EQ(updates[0].block, r.changedBlock.word);
    EXPECT_TRUE(host->materialSimulation.isActive({-20, 15, -26}));
    withWorld([&](World& world) { EXPECT_EQ(world.getBlock(lake).quantity(), 175); });
    EXPECT_EQ(host->createSurvivalStatus(id).waterMl, 2000.0);
}

TEST_F(WorldHostRefillTest, UsesTheLastLookOfThePlayer) {
    const std::uint32_t id = startEmptyHanded();
    // With no stored look the player faces -z. A yaw of 0 turns it to +x, towards the block 6
    // away.
    putWater({-24, 11, -30}, 255); // behind the player now
    putWater({-18, 11, -24}, 100); // towards +x
    {
        std::lock_guard<std::mutex> lock(host->survivalMutex);
        host->lookAngles[id] = PlayerLook{0.0f, 0.0f};
    }
    const RefillOutcome r = host->refillPlayer(id);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.changedBlock.position, (BlockPos{-18, 11, -24}));
    // Again 80 units for 2000 ml: 100 drops to 20.
    EXPECT_EQ(r.sourceQuantity, 20);
}

TEST_F(WorldHostRefillTest, RefusalsLeaveWorldAndQueueAlone) {
    const std::uint32_t id = startEmptyHanded();
    // A yaw of 90 faces +z. From z -24, the water at -5 is 19 blocks away and is not found, while
    // the water at -6, 18 away, is.
    putWater({-24, 11, -5}, 255); // 19 blocks towards +z: out of reach
    {
        std::lock_guard<std::mutex> lock(host->survivalMutex);
        host->lookAngles[id] = PlayerLook{90.0f, 0.0f};
    }
    host->takeBlockUpdates();
    EXPECT_EQ(host->refillPlayer(id).message, "Aim directly at water to refill");

    putWater({-24, 11, -6}, 255);
    EXPECT_TRUE(host->refillPlayer(id).success); // within reach it works
    host->takeBlockUpdates();
    withWorld([&](World& world) {
        playerIn(world, id).hydration.health = 0.0;
        playerIn(world, id).hydration.waterMl = 0.0;
    });
    // Refusals for an incapacitated or unknown player neither queue updates nor touch the water at
    // z -5.
    EXPECT_EQ(host->refillPlayer(id).message, "Cannot refill while incapacitated");
    EXPECT_EQ(host->refillPlayer(id + 1).message, "Player is not available");
    EXPECT_TRUE(host->takeBlockUpdates().empty());
    withWorld([&](World& world) { EXPECT_EQ(world.getBlock({-24, 11, -5}).quantity(), 255); });

    // After buildHost, refillPlayer reports that no world is available, even for an id that
    // existed before.
    buildHost();
    const RefillOutcome none = host->refillPlayer(id);
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.message, "World is not available");
}

} // namespace
} // namespace Mossgrid::Test
