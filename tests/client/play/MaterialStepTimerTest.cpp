/*
 * Checks that MaterialStepTimer lets a material step run only once enough clock time has passed
 * since the last one, and that the step it hands out is the gap since then, capped. The second
 * test runs stepIfDue over a GuardedWorld, so a due step advances the simulation and reports each
 * changed block to the callback.
 */
#include "client/play/MaterialStepTimer.h"

#include "core/BlockData.h"
#include "core/GuardedWorld.h"
#include "core/MaterialSimulation.h"
#include "core/WorldCatalog.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Mossgrid::BlockData;
using Mossgrid::BlockType;
using Mossgrid::Client::MaterialStepTimer;

namespace {

TEST(MaterialStepTimer, StepsAtMostEveryPeriodWithABoundedTimeStep) {
    struct Call {
        double now;
        std::optional<double> dt;
    };
    // From these readings, a gap of 0.1 s steps and a gap of 0.08 s does not, so the period lies
    // in between. The step is the gap, for example 30.22 - 30.1 = 0.12, capped at 0.25 as at 30.0
    // and 36.0.
    const std::vector<Call> calls{
        {0.05, std::nullopt},
        // The first step: the program has run for 30 s, the step simulates 0.25 s.
        {30.0, 0.25},
        {30.05, std::nullopt},
        {30.1, 0.1},
        {30.22, 0.12},
        {30.3, std::nullopt},
        // A stall of several seconds.
        {36.0, 0.25},
        {36.2, 0.2},
    };
    MaterialStepTimer timer;
    for (const Call& c : calls) {
        SCOPED_TRACE(testing::Message() << "at " << c.now);
        const std::optional<double> dt = timer.takeStep(c.now);
        // Presence is asserted first, so *dt and *c.dt are only read when both hold a value.
        ASSERT_EQ(dt.has_value(), c.dt.has_value());
        if (dt) {
            EXPECT_NEAR(*dt, *c.dt, 1e-9);
        }
    }
}

TEST(MaterialStepTimer, RunsTheSimulationOverTheGuardedWorld) {
    Mossgrid::GuardedWorld guarded;
    Mossgrid::WorldCatalog catalog;
    Mossgrid::MaterialSimulation simulation;
    std::vector<BlockData> changed;
    const auto onChanged = [&changed](const BlockData& b) { changed.push_back(b); };
    MaterialStepTimer timer;

    // Without a world the period still restarts.
    EXPECT_FALSE(timer.stepIfDue(1.0, guarded, simulation, catalog, onChanged));
    // A call without a world still records its clock time, so the call at 1.05 is only 0.05 s
    // later and is not due.
    EXPECT_EQ(timer.lastStepTime(), 1.0);

    guarded.world = Mossgrid::Test::makeFlatWorld(0, BlockType::Rock);
    guarded.world->setBlock(BlockData({0, 5, 0}, BlockType::Water));
    simulation.activateRegion({0, 5, 0}, 1);
    EXPECT_FALSE(timer.stepIfDue(1.05, guarded, simulation, catalog, onChanged));
    // The gap of 8.95 s is capped, so the simulation advances by exactly 0.25.
    EXPECT_TRUE(timer.stepIfDue(10.0, guarded, simulation, catalog, onChanged));
    EXPECT_DOUBLE_EQ(simulation.elapsed(), 0.25);
    // The water began to fall.
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front().position, (Mossgrid::BlockPos{0, 4, 0}));
}

} // namespace
