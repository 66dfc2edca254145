#include "server/simulation/WeatherRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Mossgrid;
using namespace Mossgrid::Server;

namespace {

// The first draws of a seed are part of the saved and replayed weather: a
// change of draw order or formula shows here.
TEST(WeatherRulesTest, WindOfAFixedSeedIsPinned) {
    ServerConfig::WeatherSection weather;
    RandomEngine random(1337);
    const Wind wind = drawWind(random, weather);
    EXPECT_EQ(wind.direction, 4.3983920313997977);
    EXPECT_EQ(wind.speed, 1.1400128703397725);
    EXPECT_EQ(wind.secondsRemaining, 142.28143389097943);

    RandomEngine zero(0);
    EXPECT_EQ(drawWind(zero, weather), (Wind{1.0040113129140884, 1.9842904192596575, 64.748283101383876}));

    // The uniform integer draw of condensation, with the same seed.
    RandomEngine integers(1337);
    EXPECT_EQ(drawUniformInteger(integers, 2000, 8000), 6200);
    EXPECT_EQ(drawUniformInteger(integers, 2000, 8000), 5420);
}

TEST(WeatherRulesTest, WindRangesAreOrderedAndFloored) {
    struct Case {
        double minSpeed, maxSpeed;
        std::int32_t minSeconds, maxSeconds;
        double speedLo, speedHi, secondsLo, secondsHi;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {3.0, 1.0, 200, 100, 1.0, 3.0, 100.0, 200.0}, // swapped keys
        {-5.0, -1.0, 0, -3, 0.0, 0.0, 1.0, 1.0},      // negative speed counts as 0, seconds at least 1
        {2.5, 2.5, 7, 7, 2.5, 2.5, 7.0, 7.0},         // fixed values
        {nan, 2.0, 60, 180, 0.0, 2.0, 60.0, 180.0},   // a speed that is not a number counts as 0
        {0.0, std::numeric_limits<double>::infinity(), 60, 60, 0.0, 0.0, 60.0, 60.0},
    };
    for (const Case& c : cases) {
        ServerConfig::WeatherSection weather;
        weather.minimumWindSpeed = c.minSpeed;
        weather.maximumWindSpeed = c.maxSpeed;
        weather.minimumWindChangeSeconds = c.minSeconds;
        weather.maximumWindChangeSeconds = c.maxSeconds;
        RandomEngine random(7);
        for (int i = 0; i < 50; ++i) {
            const Wind wind = drawWind(random, weather);
            EXPECT_GE(wind.direction, 0.0);
            EXPECT_LT(wind.direction, 2.0 * std::numbers::pi);
            EXPECT_GE(wind.speed, c.speedLo);
            EXPECT_LE(wind.speed, c.speedHi);
            EXPECT_GE(wind.secondsRemaining, c.secondsLo);
            EXPECT_LE(wind.secondsRemaining, c.secondsHi);
        }
    }
}

TEST(WeatherRulesTest, ClustersJoinPointsWithinRangeAndChains) {
    EXPECT_TRUE(clusterPoints({}, 320).empty());

    // Exactly the range apart joins; a little more does not.
    EXPECT_EQ(clusterPoints({{0, 0, 0}, {320, 0, 0}}, 320), (std::vector<Gl::Point>{{160, 0, 0}}));
    EXPECT_EQ(clusterPoints({{0, 5, 0}, {320.5f, 9, 0}}, 320),
              (std::vector<Gl::Point>{{0, 0, 0}, {320.5f, 0, 0}}));

    // P1 and P2 are too far apart, but both reach P3: one cluster, mean of all three.
    const std::vector<Gl::Point> chain{{0, 0, 0}, {600, 0, 0}, {300, 0, 30}};
    EXPECT_EQ(clusterPoints(chain, 320), (std::vector<Gl::Point>{{300, 0, 10}}));

    // A range below 1 counts as 1.
    EXPECT_EQ(clusterPoints({{0, 0, 0}, {0, 0, 1}}, -4).size(), 1u);
    EXPECT_EQ(clusterPoints({{0, 0, 0}, {0, 0, 1.5f}}, 0).size(), 2u);
}

TEST(WeatherRulesTest, ClustersComeInRootOrder) {
    // 0-2 joins 2 under 0; then 1-2 joins 0's set under 1, so the set rooted
    // at 1 holding {0, 1, 2} precedes the lone point 3.
    const std::vector<Gl::Point> points{{0, 0, 0}, {20, 0, 0}, {10, 0, 0}, {1000, 0, 0}};
    EXPECT_EQ(clusterPoints(points, 10), (std::vector<Gl::Point>{{10, 0, 0}, {1000, 0, 0}}));
    // A later point joining an earlier group keeps that group first.
    const std::vector<Gl::Point> late{{1000, 0, 0}, {0, 0, 0}, {5, 0, 0}};
    EXPECT_EQ(clusterPoints(late, 10), (std::vector<Gl::Point>{{1000, 0, 0}, {2.5f, 0, 0}}));
}

} // namespace
