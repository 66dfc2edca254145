/*
 * Tests how WorldHost advances its day clock, saves it to world-time.toml and loads it back,
 * tracks active regions around players, and links the water cycle to block updates and material
 * simulation. Each test first changes the fixture's config. It then builds the host with buildHost
 * or, when a world is needed, startHost. After that it calls the host's update methods directly
 * and checks host fields, the log, or files once settleStateFiles has run.
 */
#include "server/host/WorldHost.h"

#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace Mossgrid::Test {
namespace {

class WorldHostEnvironmentTest : public WorldHostFixture {
protected:
    std::filesystem::path timeFile() const {
        return std::filesystem::path(config.paths.worldData) / "world-time.toml";
    }
};

TEST_F(WorldHostEnvironmentTest, ClockAdvancesAndIsSavedPeriodically) {
    // With a one-second save interval, 15 updateTime calls do not yet reach a save, but 25 do.
    config.time.saveIntervalSeconds = 1;
    Server::WorldHost& h = buildHost();
    EXPECT_EQ(h.createTimeUpdate().day, 0u);
    // The fixture's start time of 0.3 days shows up as day 0 (the whole part) and dayPhase 0.3
    // (the fraction).
    EXPECT_EQ(h.createTimeUpdate().dayPhase, 0.3f);
    EXPECT_FALSE(h.createTimeUpdate().paused);

    for (int tick = 0; tick < 15; ++tick) {
        h.updateTime();
    }
    // Each updateTime call adds 1/24000 of a day, so 15 calls give 0.3 + 0.000625 = 0.300625.
    EXPECT_DOUBLE_EQ(h.absoluteDays, 0.3 + 15.0 / 24000.0);
    settleStateFiles();
    EXPECT_FALSE(std::filesystem::exists(timeFile()));
    for (int tick = 0; tick < 10; ++tick) {
        h.updateTime();
    }
    settleStateFiles();
    ASSERT_TRUE(std::filesystem::exists(timeFile()));
    EXPECT_NE(TempDir::readFile(timeFile()).find("paused = false\n"), std::string::npos);

    // A paused clock stands still, but the periodic save goes on.
    std::filesystem::remove(timeFile());
    h.config.time.paused = true;
    const double days = h.absoluteDays;
    for (int tick = 0; tick < 25; ++tick) {
        h.updateTime();
    }
    EXPECT_EQ(h.absoluteDays, days);
    EXPECT_TRUE(h.createTimeUpdate().paused);
    settleStateFiles();
    EXPECT_NE(TempDir::readFile(timeFile()).find("paused = true\n"), std::string::npos);
}

TEST_F(WorldHostEnvironmentTest, ClockAndPauseSurviveARestart) {
    buildHost();
    host->absoluteDays = 5.25;
    host->config.time.paused = true;
    buildHost(); // the old host's stop saves

    // The new host loaded 5.25 from the file, which the next lines split into day 5 and phase
    // 0.25.
    EXPECT_EQ(host->absoluteDays, 5.25);
    EXPECT_TRUE(host->config.time.paused);
    EXPECT_EQ(host->createTimeUpdate().day, 5u);
    EXPECT_EQ(host->createTimeUpdate().dayPhase, 0.25f);
    EXPECT_TRUE(host->createTimeUpdate().paused);
    // After a load, the save countdown starts full at 30 seconds.
    EXPECT_EQ(host->timeSaveCountdown, 30.0);

    // Without persistence the clock starts from the configuration and is never written.
    host.reset();
    std::filesystem::remove(timeFile());
    config.time.persist = false;
    config.time.startTime = 0.75;
    buildHost();
    EXPECT_EQ(host->absoluteDays, 0.75);
    // Destroying a host that does not persist must leave no file behind.
    host.reset();
    EXPECT_FALSE(std::filesystem::exists(timeFile()));
}

TEST_F(WorldHostEnvironmentTest, BrokenTimeFileIsLoggedOnceAndDefaultsKept) {
    std::filesystem::create_directories(config.paths.worldData);
    // The NaN value rejects the whole file, so the paused = true in it is ignored as well.
    TempDir::writeFile(timeFile(), "[time]\nabsolute_days = nan\npaused = true\n");
    buildHost();
    EXPECT_EQ(host->absoluteDays, 0.3);
    EXPECT_FALSE(host->config.time.paused);
    std::istringstream log(logText());
    int timeLines = 0;
    for (std::string line; std::getline(log, line);) {
        // Only log lines in the Time category are counted; there must be exactly one, at level 1.
        if (line.find(" Time ") != std::string::npos) {
            ++timeLines;
            EXPECT_EQ(line.rfind("level 1 Time ", 0), 0u) << line;
            EXPECT_TRUE(contains(line, "cannot load persisted world time: ")) << line;
        }
    }
    EXPECT_EQ(timeLines, 1);
    // The rejected file is kept aside under a .bad suffix rather than deleted.
    EXPECT_TRUE(std::filesystem::exists(timeFile().string() + ".bad"));
}

TEST_F(WorldHostEnvironmentTest, ActiveRegionsFollowThePlayers) {
    buildHost().updateActiveRegions(); // no world: nothing happens
    EXPECT_TRUE(host->activeRegions.regions().empty());

    config.activity = {24, 1, 2, 30.0};
    startHost();
    haltEngine();
    const std::uint32_t id = join();
    host->updateActiveRegions();
    const ActiveRegionPos own =
        withWorld([&](World& w) { return host->activeRegions.regionOf(playerIn(w, id).position); });
    EXPECT_EQ(host->activeRegions.playerRegions(), (std::set<ActiveRegionPos>{own}));
    EXPECT_EQ(host->activeRegions.levelOf(own), ActivityLevel::Foreground);
    // With these activity settings, the player's region and four others are foreground, and eight
    // more are background.
    EXPECT_EQ(host->activeRegions.foregroundRegions().size(), 5u);
    EXPECT_EQ(host->activeRegions.backgroundRegions().size(), 8u);

    host->removePlayer(id);
    host->updateActiveRegions();
    EXPECT_TRUE(host->activeRegions.playerRegions().empty());
    EXPECT_EQ(host->activeRegions.levelOf(own), ActivityLevel::Foreground); // in its grace time
}

TEST_F(WorldHostEnvironmentTest, QueuedBlocksReachTheWaterCycleFirst) {
    config.activity = {1, 0, 0, 30.0}; // one column per region
    startHost();
    haltEngine();
    join();
    host->updateActiveRegions();
    // With one column per region, the region's x and z are used directly as block coordinates
    // below.
    const ActiveRegionPos column = *host->activeRegions.playerRegions().begin();
    withWorld([&](World& w) {
        // One update fills in the surface sample for the player's column.
        host->waterCycle.update(w, host->activeRegions, host->waterCycleConfig(), {}, 1.0, {});
    });
    const ColumnSample& sample = host->waterCycle.regions().at(column).samples[0];
    ASSERT_TRUE(sample.valid);

    BlockData above(BlockPos{column.x, sample.surfaceY + 3, column.z}, BlockType::Rock);
    host->queueBlockUpdate(above);
    // Queueing a block above the surface invalidates the sample at once, before anyone takes the
    // update, and the update still stays queued for taking.
    EXPECT_FALSE(sample.valid);
    EXPECT_EQ(host->takeBlockUpdates().size(), 1u);
}

TEST_F(WorldHostEnvironmentTest, DriedMoistureBecomesVapourOnlyWhileTheCycleRuns) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        // The old host is destroyed before its data is deleted, because its stop would otherwise
        // write the vapour back.
        host.reset(); // its stop would save the vapour again
        std::filesystem::remove_all(config.paths.worldData);
        config.network.objectUpdateRateHz = 1; // one second per step
        config.waterCycle.enabled = enabled;
        startHost();
        haltEngine();
        const BlockPos wet{0, 10, 0};
        withWorld([&](World& w) {
            BlockData soil(wet, BlockType::Soil);
            soil.setMoisture(50);
            w.setBlock(soil);
        });
        // The soil is processed only after its region is activated in the material simulation.
        host->materialSimulation.activateRegion(wet, 0);
        for (int step = 0; step < 200; ++step) {
            host->updateMaterialSimulation();
        }
        const int dried = 50 - withWorld([&](World& w) { return int{w.getBlock(wet).moisture()}; });
        EXPECT_GT(dried, 0);
        // When the cycle is enabled, every unit of moisture lost turns into vapour in the block's
        // region. When it is disabled, the lost moisture is not kept anywhere.
        EXPECT_EQ(host->waterCycle.totalVapor(), enabled ? dried : 0);
        EXPECT_EQ(host->waterCycle.vaporAt(host->activeRegions.regionOfBlock(wet)), enabled ? dried : 0);
    }
}

TEST_F(WorldHostEnvironmentTest, WaterCycleConfigurationIsTakenFromItsSection) {
    config.waterCycle.maximumRegionsPerTick = 5;
    config.waterCycle.surfaceSamplesPerRegion = -1; // the loader refuses it; widened by sign
    config.waterCycle.windTransportFractionPerSecond = 0.5;
    const WaterCycleConfig c = buildHost().waterCycleConfig();
    EXPECT_EQ(c.maximumRegionsPerTick, 5u);
    EXPECT_EQ(c.surfaceSamplesPerRegion, ~std::uint64_t{0});
    EXPECT_EQ(c.windTransportFractionPerSecond, 0.5);
    // Fields the test leaves alone keep their defaults: 12.0 per hour and 256 per transfer.
    EXPECT_EQ(c.waterEvaporationQuantityPerHour, 12.0);
    EXPECT_EQ(c.maximumVaporQuantityPerTransfer, 256u);
    EXPECT_EQ(host->waterCycle.regionSizeBlocks(), 24);
}

} // namespace
} // namespace Mossgrid::Test
