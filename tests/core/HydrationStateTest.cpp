/*
 * Drives HydrationState advance, sanitize and refill and checks the resulting water, thirst,
 * health and empty timer. The expected numbers under the default SurvivalConfig imply a full 2000
 * ml pack, 100 health, thirst building at 2000 ml per 4500 s, 250 ml servings, a 600 s grace once
 * empty and 5 health lost per minute after that. advance reports each step in a
 * HydrationStepResult. A step that cannot run still repairs the state but changes nothing else.
 */
#include "core/HydrationState.h"
#include "core/SurvivalConfig.h"

#include <gtest/gtest.h>

#include <limits>

using Mossgrid::HydrationState;
using Mossgrid::HydrationStepResult;
using Mossgrid::SurvivalConfig;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A default state is disabled, and advance then only repairs; tests that expect drinking start
// here.
HydrationState enabledState() {
    HydrationState s;
    s.enabled = true;
    return s;
}

} // namespace

TEST(HydrationState, DrinksAServingExactlyWhenTheThirstReachesIt) {
    HydrationState s = enabledState();
    // 562.5 s * 2000 / 4500 = 250 ml, exactly one serving, so the pending thirst drops back to 0.
    const HydrationStepResult r = s.advance(562.5, false, SurvivalConfig{});
    EXPECT_EQ(r.servings, 1);
    EXPECT_DOUBLE_EQ(r.drunkMl, 250.0);
    EXPECT_FALSE(r.becameEmpty);
    EXPECT_DOUBLE_EQ(s.waterMl, 1750.0);
    EXPECT_DOUBLE_EQ(s.pendingThirstMl, 0.0);

    // Just short of the next serving the thirst only builds up.
    const HydrationStepResult partial = s.advance(100.0, false, SurvivalConfig{});
    EXPECT_EQ(partial, HydrationStepResult{});
    // 100 s adds 100 * 2000 / 4500 = 44.4 ml, which is far below a serving, so the result stays
    // all zero.
    EXPECT_NEAR(s.pendingThirstMl, 100.0 * 2000.0 / 4500.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.waterMl, 1750.0);
}

TEST(HydrationState, EmptiesThePackThenLosesHealthAfterTheGrace) {
    HydrationState s = enabledState();
    // 10000 s builds 4444 ml of thirst. The pack empties after 8 servings, once 2000 ml has built
    // up at 4500 s, which leaves 5500 s spent empty.
    const HydrationStepResult r = s.advance(10000.0, false, SurvivalConfig{});
    EXPECT_EQ(r.servings, 8);
    EXPECT_DOUBLE_EQ(r.drunkMl, 2000.0);
    EXPECT_TRUE(r.becameEmpty);
    EXPECT_NEAR(s.emptySeconds, 5500.0, 1e-6);
    EXPECT_DOUBLE_EQ(r.damage, 100.0); // (5500 - 600) * 5 / 60 is capped at the health left
    EXPECT_DOUBLE_EQ(s.health, 0.0);
    EXPECT_TRUE(s.isIncapacitated());

    // At 0 health nothing more is lost, and an empty pack never becomes empty again.
    const HydrationStepResult later = s.advance(60.0, false, SurvivalConfig{});
    EXPECT_EQ(later.damage, 0.0);
    EXPECT_FALSE(later.becameEmpty);
    EXPECT_NEAR(s.emptySeconds, 5560.0, 1e-6);
}

TEST(HydrationState, EmptyPackKeepsItsThirstAndTakesDamageOnlyPastTheGrace) {
    HydrationState s = enabledState();
    s.waterMl = 0.0;
    s.pendingThirstMl = 30.0;
    s.emptySeconds = 590.0;
    // With the pack empty, thirst is neither drunk nor grown, and the timer passes the 600 s grace
    // by 10 s.
    const HydrationStepResult r = s.advance(20.0, false, SurvivalConfig{});
    EXPECT_DOUBLE_EQ(s.pendingThirstMl, 30.0);
    EXPECT_DOUBLE_EQ(s.emptySeconds, 610.0);
    EXPECT_NEAR(r.damage, 10.0 * 5.0 / 60.0, 1e-12); // only the 10 s past the grace
    EXPECT_NEAR(s.health, 100.0 - r.damage, 1e-12);
    EXPECT_EQ(r.servings, 0);
}

TEST(HydrationState, LastSmallServingIsDrunkWhenTheRestOfTheThirstBuildsUp) {
    const SurvivalConfig config;
    const double rate = 2000.0 / 4500.0;
    HydrationState s = enabledState();
    s.waterMl = 100.0;
    s.pendingThirstMl = 40.0;
    // The last serving is capped at the 100 ml left. 40 ml is pending, so 60 ml more is needed,
    // which takes 60 / (2000 / 4500) = 135 s; 0.1 % less time drinks nothing.
    const double needed = 60.0 / rate;
    HydrationState before = s;
    EXPECT_EQ(before.advance(needed * 0.999, false, config).servings, 0);

    const HydrationStepResult r = s.advance(needed, false, config);
    EXPECT_EQ(r.servings, 1);
    EXPECT_DOUBLE_EQ(r.drunkMl, 100.0);
    EXPECT_TRUE(r.becameEmpty);
    EXPECT_DOUBLE_EQ(s.waterMl, 0.0);
    EXPECT_EQ(r.damage, 0.0);
}

TEST(HydrationState, ThirstRateFollowsTheConfigurationAndSprinting) {
    const SurvivalConfig config;
    HydrationState small = enabledState();
    small.packCapacityMl = 1000.0;
    small.waterMl = 1000.0;
    // The thirst rate comes from the config, not the pack: a 1000 ml pack gains the same 44.4 ml
    // per 100 s.
    small.advance(100.0, false, config);
    EXPECT_NEAR(small.pendingThirstMl, 100.0 * 2000.0 / 4500.0, 1e-9);

    HydrationState sprinter = enabledState();
    // 375 s of sprinting already reaches the 250 ml serving that takes 562.5 s without sprinting.
    EXPECT_EQ(sprinter.advance(375.0, true, config).servings, 1);
}

TEST(HydrationState, StepsThatCannotRunOnlyRepair) {
    SurvivalConfig invalid;
    // A serving this size makes advance refuse the config, the same as a bad dt.
    invalid.drinkServingMl = 2500.0;
    struct Case {
        const char* name;
        bool enabled;
        double dt;
        SurvivalConfig config;
    };
    const Case cases[] = {
        {"zero dt", true, 0.0, {}},      {"negative dt", true, -5.0, {}},
        {"infinite dt", true, inf, {}},  {"nan dt", true, nan, {}},
        {"disabled", false, 1000.0, {}}, {"invalid config", true, 1000.0, invalid},
    };
    for (const Case& c : cases) {
        HydrationState s;
        s.enabled = c.enabled;
        s.health = 150.0;
        s.waterMl = 1000.0;
        s.pendingThirstMl = 5.0;
        // Every case must leave water and thirst untouched, yet health 150 is still clamped to
        // 100.
        const HydrationStepResult r = s.advance(c.dt, false, c.config);
        EXPECT_EQ(r, HydrationStepResult{}) << c.name;
        EXPECT_EQ(s.health, 100.0) << c.name;
        EXPECT_EQ(s.waterMl, 1000.0) << c.name;
        EXPECT_EQ(s.pendingThirstMl, 5.0) << c.name;
    }
}

TEST(HydrationState, SanitizeRepairsEveryField) {
    HydrationState s;
    s.packCapacityMl = -5.0;
    s.health = 150.0;
    s.waterMl = inf;
    s.pendingThirstMl = -1.0;
    s.emptySeconds = nan;
    // Values out of range or not finite are replaced: capacity by the 2000 ml default, water by
    // the capacity, health by 100, and thirst and empty time by 0.
    s.sanitize();
    EXPECT_EQ(s.packCapacityMl, 2000.0);
    EXPECT_EQ(s.health, 100.0);
    EXPECT_EQ(s.waterMl, 2000.0);
    EXPECT_EQ(s.pendingThirstMl, 0.0);
    EXPECT_EQ(s.emptySeconds, 0.0);

    HydrationState t;
    t.packCapacityMl = 500.0;
    t.health = nan;
    t.waterMl = 900.0;
    // Water is clamped to this state's own 500 ml capacity, and NaN health becomes full health
    // rather than 0.
    t.sanitize();
    EXPECT_EQ(t.health, 100.0);
    EXPECT_EQ(t.waterMl, 500.0);
    t.health = -3.0;
    t.waterMl = -1.0;
    t.sanitize();
    EXPECT_EQ(t.health, 0.0);
    EXPECT_EQ(t.waterMl, 0.0);
}

TEST(HydrationState, RefillFillsUpToTheCapacity) {
    HydrationState empty = enabledState();
    empty.waterMl = 0.0;
    empty.pendingThirstMl = 120.0;
    empty.emptySeconds = 40.0;
    // refill returns the ml actually taken in; filling an empty pack also clears the pending
    // thirst and the empty timer.
    EXPECT_EQ(empty.refill(500.0), 500.0);
    EXPECT_EQ(empty.waterMl, 500.0);
    EXPECT_EQ(empty.pendingThirstMl, 0.0);
    EXPECT_EQ(empty.emptySeconds, 0.0);

    HydrationState most = enabledState();
    most.waterMl = 1800.0;
    most.pendingThirstMl = 120.0;
    // Only 200 ml fits; a pack that was not empty keeps its pending thirst.
    EXPECT_EQ(most.refill(500.0), 200.0);
    EXPECT_EQ(most.waterMl, 2000.0);
    EXPECT_EQ(most.pendingThirstMl, 120.0);

    HydrationState full = enabledState();
    full.pendingThirstMl = 7.0;
    EXPECT_EQ(full.refill(500.0), 0.0);
    EXPECT_EQ(full.pendingThirstMl, 7.0);

    // Zero, negative and non-finite amounts add nothing.
    for (double ml : {0.0, -10.0, inf, nan}) {
        HydrationState s = enabledState();
        s.waterMl = 0.0;
        EXPECT_EQ(s.refill(ml), 0.0) << ml;
    }
    HydrationState disabled;
    disabled.waterMl = 0.0;
    // A disabled state takes in no water.
    EXPECT_EQ(disabled.refill(500.0), 0.0);
}
