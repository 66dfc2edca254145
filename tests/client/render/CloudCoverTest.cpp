/*
 * Tests cloudCovers and rainIntensityAt. A point counts as covered when its horizontal distance
 * from a cloud's centre is at most the radius plus an optional margin. The rain at a point is the
 * heaviest intensity among the clouds that cover it, and 0 when no cloud does. NaN or negative
 * intensities leave the result at 0, and values above 1 are passed through unclamped.
 */
#include "client/render/CloudCover.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Mossgrid::Client::cloudCovers;
using Mossgrid::Client::rainIntensityAt;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;

// Builds a cloud from a centre on the x-z plane, a radius and a rain intensity.
CloudState cloud(float x, float z, float radius, float rain) {
    CloudState c;
    c.x = x;
    c.z = z;
    c.radius = radius;
    c.rainIntensity = rain;
    return c;
}

TEST(CloudCover, APointIsCoveredUpToTheRadiusPlusTheMargin) {
    const CloudState c = cloud(10.0f, -20.0f, 5.0f, 1.0f);
    // The offset is (3, 4), which is 5 away: exactly the radius.
    EXPECT_TRUE(cloudCovers(c, 13.0f, -16.0f)); // on the edge
    EXPECT_FALSE(cloudCovers(c, 13.0f, -15.9f));
    // The offset along z is 48, which equals the radius 5 plus the margin 43.
    EXPECT_TRUE(cloudCovers(c, 10.0f, 28.0f, 43.0f)); // 48 away: the margin reaches it
    EXPECT_FALSE(cloudCovers(c, 10.0f, 28.1f, 43.0f));
}

TEST(CloudCover, TheHeaviestRainAmongTheCoveringCloudsCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WeatherUpdate weather;
    EXPECT_EQ(rainIntensityAt(weather, 0.0f, 0.0f), 0.0f);
    weather.clouds = {cloud(0.0f, 0.0f, 10.0f, 0.3f), cloud(5.0f, 0.0f, 10.0f, 0.6f),
                      cloud(100.0f, 0.0f, 10.0f, 0.9f), cloud(0.0f, 0.0f, 50.0f, nan),
                      cloud(0.0f, 0.0f, 50.0f, -2.0f)};
    // The first two clouds cover the origin, at distances 0 and 5, so the larger intensity, 0.6,
    // wins.
    EXPECT_FLOAT_EQ(rainIntensityAt(weather, 0.0f, 0.0f), 0.6f);
    // The cloud centred at x = 5 lies 13 away, beyond its radius of 10, so only the first cloud
    // counts.
    EXPECT_FLOAT_EQ(rainIntensityAt(weather, -8.0f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(rainIntensityAt(weather, 30.0f, 0.0f), 0.0f); // only the dry clouds reach it
    // With a margin of 60, the cloud at x = 100 reaches 70 units, which covers x = 30.
    EXPECT_FLOAT_EQ(rainIntensityAt(weather, 30.0f, 0.0f, 60.0f), 0.9f);
    weather.clouds.push_back(cloud(0.0f, 0.0f, 1.0f, 1.7f));
    EXPECT_FLOAT_EQ(rainIntensityAt(weather, 0.0f, 0.0f), 1.7f); // not clamped here
}

} // namespace
