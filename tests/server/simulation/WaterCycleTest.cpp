/*
 * Exercises the water cycle that turns surface water, moist ground and plant moisture into
 * per-region vapour, moves that vapour one region downwind, and lets callers add or remove vapour
 * directly. The fixtures build a small world, mark regions active through an ActiveRegionTracker
 * and call update with a step in seconds. The first visit to a region only samples its columns,
 * and a later visit evaporates from those samples. The last test checks that water in blocks,
 * vapour and an outside cloud pool add up to the starting amount after every tick.
 */
#include "server/simulation/WaterCycle.h"

#include "core/World.h"
#include "server/simulation/RainDeposition.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Mossgrid;
using Mossgrid::Test::makeSmallWorld;

namespace {

// Builds a block at a position with its quantity and moisture already set, so a test can place
// water or moist ground with one setBlock call.
BlockData block(std::int32_t x, std::int32_t y, std::int32_t z, BlockType type, std::uint8_t quantity,
                std::uint8_t moisture) {
    BlockData b(BlockPos{x, y, z}, type);
    b.setQuantity(quantity);
    b.setMoisture(moisture);
    return b;
}

// Packs the region size and the foreground and background radii, counted in regions, into a
// tracker configuration.
ActiveRegionConfig activity(std::int32_t size, std::int32_t foreground, std::int32_t background) {
    ActiveRegionConfig c;
    c.regionSizeBlocks = size;
    c.foregroundRadiusRegions = foreground;
    c.backgroundRadiusRegions = background;
    return c;
}

// Region size 1, so that each region is one column and every visit of a
// region samples that column; one player at column (0, 0).
struct OneColumn : ::testing::Test {
    std::unique_ptr<World> world = makeSmallWorld();
    ActiveRegionTracker tracker{activity(1, 0, 0)};
    // Given the same region size as the tracker, as every test here does, so both use the same
    // region coordinates.
    WaterCycle cycle{1};
    WaterCycleConfig config;
    WaterCycleEnvironment noon; // daylight 1, calm, no clouds

    // One player stands in column (0, 0); the 0.05 given to the tracker is separate from the steps
    // passed to run.
    void SetUp() override { tracker.update({{0.5f, 10.0f, 0.5f}}, 0.05); }
    void run(double dt, const WaterCycleEnvironment& environment) {
        cycle.update(*world, tracker, config, environment, dt, {});
    }
    // Reads the record of region (0, 0), so call it only after a run has visited that region.
    const RegionAtmosphere& record() const { return cycle.regions().at({0, 0}); }
    BlockData at(std::int32_t y) const { return world->getBlock({0, y, 0}); }
};

} // namespace

TEST(WaterCycle, VaporBookkeeping) {
    // A region size of zero or below is rejected with std::invalid_argument and the message
    // checked below.
    EXPECT_THROW(WaterCycle(0), std::invalid_argument);
    try {
        WaterCycle bad(-3);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid water-cycle region size");
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    WaterCycle cycle(8);
    // Zero, negative, NaN and infinite amounts are dropped by addVapor, restoreRegion and
    // removeVapor, and none of them creates a record for its region.
    for (double ignored : {0.0, -1.0, nan, inf}) {
        cycle.addVapor({1, 1}, ignored);
        cycle.restoreRegion({{2, 2}, ignored});
        EXPECT_EQ(cycle.removeVapor({3, 3}, ignored), 0.0);
    }
    EXPECT_FALSE(cycle.regions().contains({1, 1}));
    EXPECT_FALSE(cycle.regions().contains({2, 2}));
    EXPECT_FALSE(cycle.regions().contains({3, 3}));

    cycle.addVapor({0, -1}, 3.0);
    // Removing more than is held returns only what was there: 3 of the 5 asked for, leaving 0.
    EXPECT_EQ(cycle.removeVapor({0, -1}, 5.0), 3.0);
    EXPECT_EQ(cycle.vaporAt({0, -1}), 0.0);
    // Even a removal that finds nothing creates a record, and with region size 8 that record holds
    // 8 × 8 = 64 column samples.
    EXPECT_EQ(cycle.removeVapor({7, 7}, 2.0), 0.0); // creates an empty record
    EXPECT_TRUE(cycle.regions().contains({7, 7}));
    EXPECT_EQ(cycle.regions().at({7, 7}).samples.size(), 64u);

    // Additions accumulate (2.5 + 0.5 = 3) and restoreRegion fills (-4, 9) with 12.25, so the
    // total is 3 + 12.25 + 1 = 16.25. vaporAt on an unknown region reads 0 without creating a
    // record.
    cycle.addVapor({1, 0}, 2.5);
    cycle.addVapor({1, 0}, 0.5);
    cycle.restoreRegion({{-4, 9}, 12.25});
    cycle.addVapor({-4, 2}, 1.0);
    EXPECT_EQ(cycle.vaporAt({9, 9}), 0.0);
    EXPECT_FALSE(cycle.regions().contains({9, 9}));
    EXPECT_EQ(cycle.totalVapor(), 16.25);
    // vaporRegions is ordered by x and then z, and it leaves out the empty record at (7, 7) and
    // the emptied one at (0, -1).
    EXPECT_EQ(cycle.vaporRegions(),
              (std::vector<RegionVapor>{{{-4, 2}, 1.0}, {{-4, 9}, 12.25}, {{1, 0}, 3.0}}));
}

// Each case gives the hourly amount as whole vapour plus the carried fraction: calm noon gives 12,
// night gives 1 + 0.8, wind 2 gives 16 + 0.8, and full cloud gives 4 + 0.2. Daylight 7 with cover
// 5 matches daylight 1 with cover 1, and daylight -3 matches night, so both inputs are held
// between 0 and 1.
TEST_F(OneColumn, FirstVisitSamplesThenEvaporationFollowsSunWindAndClouds) {
    struct Case {
        double daylight;
        double windSpeed;
        double cover; // < 0: no cloud callback
        double vapor;
        double carry;
    };
    for (const Case& c :
         {Case{1.0, 0.0, -1.0, 12, 0.0}, Case{0.0, 0.0, -1.0, 1, 0.8}, Case{1.0, 2.0, -1.0, 16, 0.8},
          Case{1.0, 0.0, 1.0, 4, 0.2}, Case{7.0, 0.0, 5.0, 4, 0.2}, Case{-3.0, 0.0, -2.0, 1, 0.8}}) {
        SCOPED_TRACE(testing::Message()
                     << "daylight " << c.daylight << " wind " << c.windSpeed << " cover " << c.cover);
        // The world and the cycle are rebuilt for each case, so no vapour, carry or samples carry
        // over from one case to the next.
        world = makeSmallWorld();
        cycle = WaterCycle(1);
        world->setBlock(block(0, 4, 0, BlockType::Rock, 0, 0));
        world->setBlock(block(0, 5, 0, BlockType::Water, 100, 100));
        WaterCycleEnvironment env;
        env.daylight = c.daylight;
        env.windSpeed = c.windSpeed;
        env.windX = c.windSpeed;
        if (c.cover >= 0.0) {
            env.rainAt = [&](ActiveRegionPos) { return c.cover; };
        }
        // The first one-second step only samples the column: there is no vapour yet, and the
        // surface found is the water at y 5 above the rock.
        run(1.0, env);
        EXPECT_EQ(cycle.vaporAt({0, 0}), 0.0);
        EXPECT_TRUE(record().samples[0].valid);
        EXPECT_EQ(record().samples[0].surfaceY, 5);
        EXPECT_EQ(record().samples[0].surfaceType, 3);

        // The hour's step then evaporates. The block loses the whole amount sent to vapour from
        // both its quantity and its moisture, and the fraction left over waits in waterCarry.
        run(3600.0, env);
        EXPECT_EQ(cycle.vaporAt({0, 0}), c.vapor);
        EXPECT_EQ(cycle.evaporatedQuantity(), static_cast<std::uint64_t>(c.vapor));
        EXPECT_NEAR(record().waterCarry, c.carry, 1e-9);
        EXPECT_EQ(at(5).quantity(), 100 - c.vapor);
        EXPECT_EQ(at(5).moisture(), 100 - c.vapor);
    }
}

TEST_F(OneColumn, CatchUpIsCappedAndBudgetShortfallStaysOwed) {
    world->setBlock(block(0, 5, 0, BlockType::Water, 200, 200));
    run(1.0, noon);
    // A 7200-second step gives the same 12 as one hour, so the cycle drops elapsed time beyond an
    // hour instead of catching up on it.
    run(7200.0, noon); // two hours count as one
    EXPECT_EQ(cycle.vaporAt({0, 0}), 12.0);

    // With a cap of 5 per tick the next hour owes 12 but moves only 5. Vapour reaches 17, 7 stays
    // in waterCarry, and the block has lost 12 + 5, leaving 183.
    config.maximumEvaporationQuantityPerTick = 5;
    run(3600.0, noon);
    EXPECT_EQ(cycle.vaporAt({0, 0}), 17.0);
    EXPECT_DOUBLE_EQ(record().waterCarry, 7.0);
    EXPECT_EQ(at(5).quantity(), 183);
}

TEST_F(OneColumn, DriedOutWaterUncoversTheGroundBelow) {
    world->setBlock(block(0, 4, 0, BlockType::Soil, 0, 40));
    world->setBlock(block(0, 5, 0, BlockType::Water, 1, 1));
    run(1.0, noon);
    run(3600.0, noon);
    // The last unit of water leaves and empties the block. The 11 still owed of the hour's 12
    // stays in waterCarry, and the sample becomes invalid because its surface is gone.
    EXPECT_EQ(cycle.vaporAt({0, 0}), 1.0);
    EXPECT_TRUE(at(5).isEmpty());
    EXPECT_FALSE(record().samples[0].valid);
    EXPECT_DOUBLE_EQ(record().waterCarry, 11.0);

    run(1.0, noon); // samples again
    EXPECT_EQ(record().samples[0].surfaceY, 4);
    EXPECT_EQ(record().samples[0].surfaceType, 4);
    run(3600.0, noon); // moist ground at 6 per hour
    EXPECT_EQ(cycle.vaporAt({0, 0}), 7.0);
    // The soil keeps its type and drops from 40 to 34 moisture, bringing total vapour to 1 + 6 =
    // 7.
    EXPECT_EQ(at(4).moisture(), 34);
    EXPECT_EQ(at(4).type(), BlockType::Soil);
}

TEST_F(OneColumn, PlantsAndGroundWithoutWaterOrUnknownSurfaces) {
    // A crop loses moisture at the plant rate; rock and dry ground give none.
    world->setBlock(block(0, 6, 0, BlockType::Crop, 1, 30));
    // With the plant rate at 3 per hour, the crop's moisture drops from 30 to 27 and those 3 units
    // become vapour.
    config.plantEvaporationQuantityPerHour = 3.0;
    run(1.0, noon);
    run(3600.0, noon);
    EXPECT_EQ(at(6).moisture(), 27);
    EXPECT_EQ(cycle.vaporAt({0, 0}), 3.0);

    world->setBlock(block(0, 6, 0, BlockType::Rock, 0, 0));
    // Reporting the replacement invalidates the crop's sample, so the next one-second step
    // resamples and finds rock.
    cycle.onBlockChanged(at(6));
    run(1.0, noon);
    run(3600.0, noon);
    EXPECT_EQ(cycle.vaporAt({0, 0}), 3.0);
    EXPECT_EQ(record().plantCarry, 0.0);
}

TEST_F(OneColumn, StaleSamplesAreTakenAgain) {
    world->setBlock(block(0, 5, 0, BlockType::Water, 100, 100));
    run(1.0, noon);
    struct Case {
        BlockData change;
        bool stale;
    };
    // A change below the surface, or a change at the surface that keeps its type, leaves the
    // sample valid. A different type at the surface, or any change above it including emptying a
    // block, marks it stale.
    for (const Case& c : {Case{block(0, 4, 0, BlockType::Rock, 0, 0), false},    // below
                          Case{block(0, 5, 0, BlockType::Water, 50, 50), false}, // same type at the surface
                          Case{block(0, 5, 0, BlockType::Soil, 0, 9), true},     // other type at the surface
                          Case{block(0, 9, 0, BlockType::Rock, 0, 0), true},     // above
                          Case{block(0, 9, 0, BlockType::Empty, 0, 0), true}}) { // emptied above
        SCOPED_TRACE(testing::Message() << c.change);
        cycle.onBlockChanged(c.change);
        EXPECT_EQ(record().samples[0].valid, !c.stale);
        run(1.0, noon); // resample
        ASSERT_TRUE(record().samples[0].valid);
    }
    // A change in a region without a record creates none.
    cycle.onBlockChanged(block(-7, 3, 4, BlockType::Rock, 0, 0));
    // With region size 1, block (-7, 3, 4) lies in region (-7, 4): x and z form the region key and
    // y plays no part.
    EXPECT_FALSE(cycle.regions().contains({-7, 4}));

    // A surface replaced without being reported is caught at the next visit.
    world->setBlock(block(0, 5, 0, BlockType::Rock, 0, 0));
    // The rock at y 5 was never reported. The visit finds that the sampled surface no longer
    // matches and marks the sample invalid instead of evaporating from it.
    run(1.0, noon);
    EXPECT_FALSE(record().samples[0].valid);
}

TEST(WaterCycle, RegionsChosenPerTickAndBackgroundRate) {
    auto world = makeSmallWorld();
    // Region size 4: 16 columns; the player's region and four background neighbours.
    ActiveRegionTracker tracker(activity(4, 0, 1));
    tracker.update({{1.0f, 10.0f, 1.0f}}, 0.05);
    WaterCycle cycle(4);
    WaterCycleConfig config;
    // Under the default limits the foreground region gets 8 of its 16 column samples and one
    // background region gets 2. sampleCursor shows how many of a region's columns have been
    // sampled so far.
    cycle.update(*world, tracker, config, {}, 1.0, {});
    // The player's region with 8 samples, then one background region with 2.
    EXPECT_EQ(cycle.regionsVisited(), 2u);
    EXPECT_EQ(cycle.samplesTaken(), 10u);
    EXPECT_EQ(cycle.regions().at({0, 0}).sampleCursor, 8u);
    EXPECT_EQ(cycle.regions().at({-1, 0}).sampleCursor, 2u);

    // Invalid steps reset the counters and nothing else.
    const double clock = cycle.clock();
    // A zero, negative or NaN step clears the per-tick counters and leaves the clock where it was.
    for (double dt : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        cycle.update(*world, tracker, config, {}, dt, {});
        EXPECT_EQ(cycle.samplesTaken(), 0u);
        EXPECT_EQ(cycle.clock(), clock);
    }

    // A background column evaporates at a quarter of the rate.
    ActiveRegionTracker columns(activity(1, 0, 1));
    columns.update({{0.5f, 10.0f, 0.5f}}, 0.05);
    WaterCycle columnCycle(1);
    world->setBlock(block(1, 5, 0, BlockType::Water, 100, 100));
    config.maximumRegionsPerTick = 5;
    columnCycle.update(*world, columns, config, {}, 1.0, {});
    columnCycle.update(*world, columns, config, {}, 3600.0, {});
    EXPECT_EQ(columns.levelOf({1, 0}), ActivityLevel::Background);
    // Noon water evaporates at 12 per hour, which is 3 at the background quarter rate.
    EXPECT_EQ(columnCycle.vaporAt({1, 0}), 3.0);
}

namespace {

struct Transport : ::testing::Test {
    std::unique_ptr<World> world = makeSmallWorld(); // regions -2..1 of size 8
    ActiveRegionTracker tracker{activity(8, 2, 2)};
    WaterCycle cycle{8};
    WaterCycleConfig config;

    void SetUp() override {
        tracker.update({{4.0f, 10.0f, 4.0f}}, 0.05); // all 13 regions within 2 of (0, 0)
        // This allows enough transfers in one tick for every one of the 13 active regions.
        config.maximumVaporTransfersPerTick = 13;
    }
    // Sets the wind vector and a matching speed, then steps the cycle with no block-change
    // callback.
    void blow(double windX, double windZ, double dt) {
        WaterCycleEnvironment env;
        env.windX = windX;
        env.windZ = windZ;
        env.windSpeed = std::hypot(windX, windZ);
        cycle.update(*world, tracker, config, env, dt, {});
    }
};

} // namespace

TEST_F(Transport, VaporMovesOneRegionDownTheDominantWindAxis) {
    struct Case {
        double windX, windZ;
        ActiveRegionPos target;
    };
    for (const Case& c :
         {Case{3, 3, {1, 0}}, Case{0, -1, {0, -1}}, Case{-5, 2, {-1, 0}}, Case{0.5, 4, {0, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.windX << ", " << c.windZ);
        cycle = WaterCycle(8);
        cycle.addVapor({0, 0}, 2000.0);
        blow(c.windX, c.windZ, 10.0);
        // The expected move is floor(dt × 2 × speed) with the speed capped at 4. Wind (3, 3) has
        // speed 4.24, which is capped to 4 and moves 80 to (1, 0). The larger of |windX| and
        // |windZ| picks the axis, a tie goes to x, and its sign picks the direction.
        const double moved = std::floor(10.0 * 2.0 * std::min(std::hypot(c.windX, c.windZ), 4.0));
        EXPECT_EQ(cycle.vaporAt(c.target), moved);
        EXPECT_EQ(cycle.vaporAt({0, 0}), 2000.0 - moved);
        EXPECT_EQ(cycle.transportedQuantity(), moved);
        // Transport only moves vapour between regions, so the total stays at 2000.
        EXPECT_EQ(cycle.totalVapor(), 2000.0);
    }
}

TEST_F(Transport, SmallAmountsCalmWindAndBlockedTargets) {
    cycle.addVapor({0, 0}, 10.0);
    blow(5.0, 0.0, 1.0); // floor(1 * 0.01 * 4) = 0
    EXPECT_EQ(cycle.vaporAt({0, 0}), 10.0);

    cycle.addVapor({0, 0}, 1990.0);
    // Zero wind moves nothing, even with 2000 available.
    blow(0.0, 0.0, 10.0);
    EXPECT_EQ(cycle.vaporAt({0, 0}), 2000.0);
    EXPECT_EQ(cycle.transportedQuantity(), 0u);

    // Region (1, 0) is active but (2, 0) lies beyond the world's edge.
    cycle.addVapor({1, 0}, 2000.0);
    // Capping a single transfer at 50 limits what (0, 0) can pass to (1, 0) in this step.
    config.maximumVaporQuantityPerTransfer = 50;
    blow(4.0, 0.0, 10.0);
    EXPECT_EQ(cycle.vaporAt({1, 0}), 2000.0 + 50.0 - 0.0); // received from (0, 0), sent nothing
    EXPECT_EQ(cycle.vaporAt({0, 0}), 1950.0);
    EXPECT_EQ(cycle.vaporAt({2, 0}), 0.0);

    // An inactive neighbour receives nothing.
    ActiveRegionTracker lone(activity(8, 0, 0));
    lone.update({{4.0f, 10.0f, 4.0f}}, 0.05);
    WaterCycle alone(8);
    alone.addVapor({0, 0}, 2000.0);
    WaterCycleEnvironment env;
    env.windX = env.windSpeed = 4.0;
    alone.update(*world, lone, config, env, 10.0, {});
    EXPECT_EQ(alone.vaporAt({0, 0}), 2000.0);
}

// Water is neither made nor lost: what leaves the terrain as vapour, moves
// with the wind, condenses into a cloud and rains down again adds up to the
// same total at every step.
TEST(WaterCycle, WaterIsConservedThroughEvaporationWindCloudsAndRain) {
    auto world = makeSmallWorld();
    // Lays a rock floor at y 0 and soil at y 1 across the 32 × 32 area, with a water pool and
    // crops on top and grass in place of part of the soil.
    Mossgrid::Test::fillBlocks(*world, {-16, 0, -16}, {15, 0, 15}, BlockType::Rock);
    Mossgrid::Test::fillBlocks(*world, {-16, 1, -16}, {15, 1, 15}, BlockType::Soil);
    Mossgrid::Test::fillBlocks(*world, {-6, 2, -6}, {5, 2, 5}, BlockType::Water);
    Mossgrid::Test::fillBlocks(*world, {8, 2, -10}, {12, 2, -4}, BlockType::Crop);
    Mossgrid::Test::fillBlocks(*world, {-14, 1, 8}, {-8, 1, 14}, BlockType::Grass);
    // Soil gets moisture 200 and every other block at y 1 (here grass) gets 15.
    for (std::int32_t x = -16; x < 16; ++x) {
        for (std::int32_t z = -16; z < 16; ++z) {
            BlockData b = world->getBlock({x, 1, z});
            b.setMoisture(static_cast<std::uint8_t>(b.type() == BlockType::Soil ? 200 : 15));
            world->setBlock(b);
        }
    }
    // Counts each water block by its quantity and every other block by its moisture, over the 32 ×
    // 32 × 32 box that holds every block placed here.
    const auto waterInWorld = [&] {
        std::uint64_t total = 0;
        for (std::int32_t x = -16; x < 16; ++x) {
            for (std::int32_t z = -16; z < 16; ++z) {
                for (std::int32_t y = 0; y < 32; ++y) {
                    const BlockData b = world->getBlock({x, y, z});
                    total += b.type() == BlockType::Water ? b.quantity() : b.moisture();
                }
            }
        }
        return total;
    };

    // Two players, one at the origin and one near the crops, with region size 4 and wide radii, so
    // many regions are active while only 6 are visited in each tick.
    ActiveRegionTracker tracker(activity(4, 2, 4));
    tracker.update({{0.0f, 10.0f, 0.0f}, {10.0f, 10.0f, -7.0f}}, 0.05);
    WaterCycle cycle(4);
    WaterCycleConfig config;
    config.maximumRegionsPerTick = 6;
    config.waterEvaporationQuantityPerHour = 900.0;
    config.groundEvaporationQuantityPerHour = 400.0;
    config.plantEvaporationQuantityPerHour = 500.0;
    config.windTransportFractionPerSecond = 0.01;
    RainDeposition rain(42);
    // The same callback goes to the cycle and to the rain, so every block either of them changes
    // is reported back to the cycle and its samples stay current.
    const auto reported = [&](const BlockData& b) { cycle.onBlockChanged(b); };

    const std::uint64_t initial = waterInWorld();
    std::uint64_t cloud = 0;
    std::uint64_t rained = 0;
    for (int tick = 0; tick < 600; ++tick) {
        WaterCycleEnvironment env;
        env.daylight = 0.5 + 0.5 * std::sin(tick * 0.05);
        env.windX = 3.0 * std::cos(tick * 0.013);
        env.windZ = 3.0 * std::sin(tick * 0.017);
        env.windSpeed = std::hypot(env.windX, env.windZ);
        // Cloud cover is 0.5 whenever the test's cloud pool holds water, so clouds slow
        // evaporation during that time.
        env.rainAt = [&](ActiveRegionPos) { return cloud > 0 ? 0.5 : 0.0; };
        cycle.update(*world, tracker, config, env, 20.0, reported);
        // The per-tick cap bounds what one tick evaporates, whatever the step size and the rates.
        EXPECT_LE(cycle.evaporatedQuantity(), config.maximumEvaporationQuantityPerTick);

        // Condense the richest region's whole vapour, rain some of it, and
        // now and then let the cloud dissolve back into the vapour.
        for (const RegionVapor& r : cycle.vaporRegions()) {
            if (r.vapor >= 40.0) {
                // Only whole units are removed, so fractions stay in the cycle and the integer
                // cloud gains exactly what left it.
                cloud += static_cast<std::uint64_t>(cycle.removeVapor(r.region, std::floor(r.vapor)));
            }
        }
        if (cloud > 0) {
            // The request carries the current cloud amount, and what was deposited moves from the
            // cloud into the rain total.
            RainRequest request{9, 20.0, 4, 64, cloud};
            const auto result = rain.deposit(*world, {{-2.0f, 0.0f, 3.0f}}, request, 1.0, reported);
            cloud -= result.deposited;
            rained += result.deposited;
        }
        // Every 97th tick, whatever cloud remains goes back as vapour into region (1, -1).
        if (tick % 97 == 96) {
            cycle.addVapor({1, -1}, static_cast<double>(cloud));
            cloud = 0;
        }
        // Blocks, vapour and cloud together must equal the starting amount after every tick. The
        // comparison uses doubles so fractional vapour counts too.
        ASSERT_EQ(static_cast<double>(waterInWorld()) + cycle.totalVapor() + static_cast<double>(cloud),
                  static_cast<double>(initial))
            << "tick " << tick;
    }
    // The run exercised every path.
    EXPECT_GT(rained, 100u);
    // Less water is left in blocks at the end than at the start, so part of it is still held as
    // vapour or cloud.
    EXPECT_LT(waterInWorld(), initial);
}
