/*
 * Checks the rain cloud functions: how intensity comes from strength and a threshold, how ageCloud
 * moves strength toward a target and handles lifetime expiry, and how random strength targets are
 * drawn. It also covers clamped drift and radius rounding, and condenseCloud's placement, size and
 * strength. Tests that draw random numbers replay the same seed in a second engine to show which
 * draws happen and in what order. The Condensation fixture fixes the seed, id, region and world
 * limits so results can be compared against bounds.
 */
#include "server/simulation/RainCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Mossgrid;
using namespace Mossgrid::Server;

namespace {

// A natural cloud with strength, target and rate as given, 100 seconds until a new target, 500
// seconds to live, and 3000 water.
RainCloud naturalCloud(double strength, double target, double rate) {
    RainCloud c;
    c.id = 1;
    c.radius = 30.0;
    c.strength = strength;
    c.targetStrength = target;
    c.strengthChangePerSecond = rate;
    c.targetSecondsRemaining = 100.0;
    c.lifetimeSecondsRemaining = 500.0;
    c.waterQuantity = 3000;
    return c;
}

// Intensity is (strength - threshold) / (1 - threshold), clamped to [0, 1]. For example, threshold
// 0.5 and strength 0.75 give 0.25 / 0.5 = 0.5. A threshold below 0 acts as 0, one above 0.99 acts
// as 0.99, and a NaN threshold or a cloud with no water gives 0.
TEST(RainCloudTest, RainIntensityFollowsTheThreshold) {
    struct Case {
        double threshold, strength;
        std::uint64_t water;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.55, 0.55, 100, 0.0},                           // at the threshold: no rain
        {0.55, 0.40, 100, 0.0},                           // below it: clamped up to 0
        {0.55, 1.0, 100, 1.0},                            // full strength
        {0.5, 0.75, 100, 0.5},                            // half-way
        {0.55, 1.0, 0, 0.0},                              // no water, no rain
        {-0.3, 0.42, 100, 0.42},                          // negative threshold: the strength itself
        {1.5, 0.995, 100, (0.995 - 0.99) / (1.0 - 0.99)}, // above 0.99 behaves as 0.99
        {0.99, 0.98, 100, 0.0},
        {nan, 0.9, 100, 0.0}, // not a number: no rain
    };
    for (const Case& c : cases) {
        RainCloud cloud = naturalCloud(c.strength, c.strength, 0.0);
        cloud.waterQuantity = c.water;
        EXPECT_DOUBLE_EQ(rainIntensity(cloud, c.threshold), c.expected)
            << "threshold " << c.threshold << " strength " << c.strength;
    }
}

// At 0.1 per second, 0.2 becomes 0.3 after one second. Five more seconds would reach 0.8, so
// strength stops at the target 0.5, and a falling rate likewise stops at 0.1.
TEST(RainCloudTest, StrengthMovesToTheTargetWithoutOvershooting) {
    ServerConfig::WeatherSection weather;
    RandomEngine random(1);
    RainCloud cloud = naturalCloud(0.2, 0.5, 0.1);
    ageCloud(cloud, 1.0, random, weather);
    EXPECT_DOUBLE_EQ(cloud.strength, 0.3);
    EXPECT_DOUBLE_EQ(cloud.targetSecondsRemaining, 99.0);
    EXPECT_DOUBLE_EQ(cloud.lifetimeSecondsRemaining, 499.0);
    ageCloud(cloud, 5.0, random, weather); // 0.3 + 0.5 passes the target
    EXPECT_EQ(cloud.strength, 0.5);

    RainCloud falling = naturalCloud(0.5, 0.1, -1.0);
    ageCloud(falling, 1.0, random, weather);
    EXPECT_EQ(falling.strength, 0.1);
}

TEST(RainCloudTest, LifetimeEndStartsAMinuteLongFadeOnce) {
    ServerConfig::WeatherSection weather;
    RandomEngine random(1);
    RainCloud cloud = naturalCloud(0.6, 0.6, 0.0);
    cloud.lifetimeSecondsRemaining = 0.5;
    ageCloud(cloud, 1.0, random, weather);
    EXPECT_TRUE(cloud.dissolving);
    EXPECT_EQ(cloud.targetStrength, 0.0);
    EXPECT_DOUBLE_EQ(cloud.strengthChangePerSecond, -0.01);
    EXPECT_DOUBLE_EQ(cloud.strength, 0.59);
    EXPECT_EQ(cloud.targetSecondsRemaining, 60.0);

    // Later causes do not restart a fade in progress, and no draw happens.
    const RandomEngine before = random;
    ageCloud(cloud, 1.0, random, weather);
    EXPECT_DOUBLE_EQ(cloud.strengthChangePerSecond, -0.01);
    EXPECT_DOUBLE_EQ(cloud.strength, 0.58);
    EXPECT_EQ(random, before);

    // One second of fade was applied in the first call and one in the second; 57 more leave 0.01.
    // The 60th second reaches 0.
    for (int i = 0; i < 57; ++i) {
        ageCloud(cloud, 1.0, random, weather);
    }
    EXPECT_FALSE(cloud.hasFaded());
    ageCloud(cloud, 1.0, random, weather);
    EXPECT_TRUE(cloud.hasFaded());
}

// Once targetSecondsRemaining runs out, ageCloud calls drawStrengthTarget. A replay from the same
// seed must give the same target and duration and end in the same engine state.
TEST(RainCloudTest, ExpiredTargetDrawsANewOne) {
    ServerConfig::WeatherSection weather;
    RandomEngine random(99);
    RandomEngine replay(99);
    RainCloud cloud = naturalCloud(0.3, 0.3, 0.0);
    cloud.targetSecondsRemaining = 0.5;
    ageCloud(cloud, 1.0, random, weather);

    RainCloud expected = naturalCloud(0.3, 0.3, 0.0);
    drawStrengthTarget(expected, replay, weather);
    EXPECT_EQ(cloud.targetStrength, expected.targetStrength);
    EXPECT_EQ(cloud.targetSecondsRemaining, expected.targetSecondsRemaining);
    EXPECT_EQ(random, replay);
}

// Admin-controlled clouds are left exactly as they are, even with both timers already at zero.
TEST(RainCloudTest, AdministratorCloudsDoNotAge) {
    ServerConfig::WeatherSection weather;
    RandomEngine random(1);
    RainCloud cloud = naturalCloud(0.8, 0.8, 0.0);
    cloud.adminControlled = true;
    cloud.lifetimeSecondsRemaining = 0.0;
    cloud.targetSecondsRemaining = 0.0;
    const RainCloud before = cloud;
    ageCloud(cloud, 5.0, random, weather);
    EXPECT_EQ(cloud, before);
}

TEST(RainCloudTest, StrengthTargetsFallInTheirBands) {
    ServerConfig::WeatherSection weather;
    // The minimum and maximum transition times are given swapped; the draws still use the range 30
    // to 90.
    weather.minimumStrengthTransitionSeconds = 90; // swapped keys are ordered
    weather.maximumStrengthTransitionSeconds = 30;
    RandomEngine random(2024);
    int dissolving = 0;
    int heavy = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        RainCloud cloud = naturalCloud(0.3, 0.3, 0.0);
        drawStrengthTarget(cloud, random, weather);
        if (cloud.dissolving) {
            ++dissolving;
            EXPECT_EQ(cloud.targetStrength, 0.0);
        } else {
            EXPECT_GE(cloud.targetStrength, 0.06);
            EXPECT_LT(cloud.targetStrength, 1.0);
            heavy += cloud.targetStrength >= 0.8 ? 1 : 0;
        }
        // T in [30, 90), H in [20, 60): the rate reaches the target after T.
        const double t = (cloud.targetStrength - cloud.strength) / cloud.strengthChangePerSecond;
        if (std::isfinite(t)) {
            EXPECT_GE(t, 30.0 - 1e-9);
            EXPECT_LT(t, 90.0 + 1e-9);
            EXPECT_GE(cloud.targetSecondsRemaining - t, 20.0 - 1e-9);
            EXPECT_LT(cloud.targetSecondsRemaining - t, 60.0 + 1e-9);
        }
    }
    // Over 20000 draws, about 14 percent are dissolves and about 8 percent are heavy targets of at
    // least 0.8.
    EXPECT_NEAR(static_cast<double>(dissolving) / n, 0.14, 0.01);
    EXPECT_NEAR(static_cast<double>(heavy) / n, 0.08, 0.01);
}

// Drift adds the offsets directly (10.5 + 1.25 = 11.75) and clamps results that overflow float to
// ±float max.
TEST(RainCloudTest, DriftStaysInTheFloatRange) {
    RainCloud cloud = naturalCloud(0.5, 0.5, 0.0);
    cloud.x = 10.5f;
    driftCloud(cloud, 1.25, -0.5);
    EXPECT_EQ(cloud.x, 11.75f);
    EXPECT_EQ(cloud.z, -0.5f);
    driftCloud(cloud, 1e300, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(cloud.x, std::numeric_limits<float>::max());
    EXPECT_EQ(cloud.z, -std::numeric_limits<float>::max());
}

// For example, 24.5 rounds to 25 and 24.49 to 24, and radii beyond int32 clamp to its maximum.
TEST(RainCloudTest, RainRadiusRoundsHalfAwayFromZero) {
    RainCloud cloud;
    const std::pair<double, std::int32_t> cases[] = {
        {24.5, 25}, {24.49, 24}, {0.4, 0}, {1e12, std::numeric_limits<std::int32_t>::max()}};
    for (const auto& [radius, expected] : cases) {
        cloud.radius = radius;
        EXPECT_EQ(rainRadius(cloud), expected) << radius;
    }
}

// Fixed seed 5, cloud id 7, region (2, -3), and world limits of ±512 in x and z with y from 0 to
// 512. The 24 matches the 24 blocks per region coordinate the expected ranges use.
struct Condensation : ::testing::Test {
    ServerConfig config;
    RandomEngine random{5};
    const BlockPos minLimits{-512, 0, -512};
    const BlockPos maxLimits{512, 512, 512};

    // taken is the water the cloud condenses from.
    RainCloud condense(double taken, ActiveRegionPos region = {2, -3}) {
        return condenseCloud(random, config, 7, region, 24, minLimits, maxLimits, taken);
    }
};

// These tests use 2000 and 8000 water as the empty and full ends, with a fill fraction f between
// them (5000 gives 0.5). A full cloud gets radius (0.9 to 1.0) × 64 and strength 0.03 to 0.43. The
// least one gets radius 24 and strength 0.03 to 0.23.
TEST_F(Condensation, FullCloudIsLargeAndEmptyOneSmall) {
    for (int i = 0; i < 200; ++i) {
        const RainCloud full = condense(8000.0);
        EXPECT_GE(full.radius, 0.9 * 64.0);
        EXPECT_LE(full.radius, 64.0);
        EXPECT_GE(full.strength, 0.03);
        EXPECT_LT(full.strength, 0.43);
        EXPECT_EQ(full.waterQuantity, 8000u);

        const RainCloud least = condense(2000.0);
        EXPECT_EQ(least.radius, 24.0);
        EXPECT_GE(least.strength, 0.03);
        EXPECT_LT(least.strength, 0.23);
        EXPECT_GE(least.lifetimeSecondsRemaining, 300.0);
        EXPECT_LT(least.lifetimeSecondsRemaining, 900.0);
        EXPECT_EQ(least.id, 7u);
        EXPECT_FALSE(least.adminControlled);
        EXPECT_EQ(least.y, 0.0f);
        // Somewhere in region (2, -3).
        EXPECT_GE(least.x, 48.0f);
        EXPECT_LE(least.x, 72.0f);
        EXPECT_GE(least.z, -72.0f);
        EXPECT_LE(least.z, -48.0f);
    }
}

// A minimum radius of 2 is raised to 4 and overrides the maximum of 1. A 5-second lifetime is
// raised to 30. Equal water bounds count as a full fill.
TEST_F(Condensation, UnusualBoundsAreMadeSafe) {
    config.weather.minimumCloudRadius = 2; // raised to 4
    config.weather.maximumCloudRadius = 1;
    config.weather.minimumCloudLifetimeSeconds = 5; // raised to 30
    config.weather.maximumCloudLifetimeSeconds = 5;
    config.waterCycle.minimumCloudWaterQuantity = 500; // equal bounds: full fill
    config.waterCycle.maximumCloudWaterQuantity = 500;
    const RainCloud cloud = condense(500.0);
    EXPECT_EQ(cloud.radius, 4.0);
    EXPECT_EQ(cloud.lifetimeSecondsRemaining, 30.0);
    EXPECT_LT(cloud.strength, 0.43);
    EXPECT_GE(cloud.strength, 0.03);
    const CondensationBounds bounds = condensationBounds(config);
    EXPECT_EQ(bounds.minimumWater, 500);
    EXPECT_EQ(bounds.maximumWater, 500);
}

// Region 21 starts at x 504 and region -22 ends at z -504. The centre is clamped to x at most 511
// and z at least -512.
TEST_F(Condensation, CentreStaysInsideTheWorld) {
    // Region (21, -22) reaches past the world's edges at 512 and -512.
    for (int i = 0; i < 100; ++i) {
        const RainCloud cloud = condense(3000.0, {21, -22});
        EXPECT_GE(cloud.x, 504.0f);
        EXPECT_LE(cloud.x, 511.0f);
        EXPECT_GE(cloud.z, -512.0f);
        EXPECT_LE(cloud.z, -504.0f);
    }
}

// Draws happen in this order: x, z, radius, strength, then lifetime. With f = 0.5, the radius base
// is 24 + 40·√0.5 and the strength span is 0.2 + 0.1.
TEST_F(Condensation, DrawsComeInAFixedOrder) {
    RandomEngine replay{5};
    const RainCloud cloud = condense(5000.0);
    const double u1 = drawUnit(replay);
    const double u2 = drawUnit(replay);
    EXPECT_EQ(cloud.x, static_cast<float>(48.0 + 24.0 * u1));
    EXPECT_EQ(cloud.z, static_cast<float>(-72.0 + 24.0 * u2));
    const double f = 0.5;
    EXPECT_EQ(cloud.radius, (0.9 + 0.1 * drawUnit(replay)) * (24.0 + 40.0 * std::sqrt(f)));
    EXPECT_EQ(cloud.strength, 0.03 + (0.2 + 0.2 * f) * drawUnit(replay));
    EXPECT_EQ(cloud.lifetimeSecondsRemaining, drawUniformReal(replay, 300.0, 900.0));
}

} // namespace
