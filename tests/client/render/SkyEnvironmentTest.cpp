/*
 * Pins down computeSkyEnvironment, which maps a time of day, a lunar phase, the weather and the
 * camera position to sun and moon placement, sky and fog colour, three light levels and three
 * visibilities. Time 0.5 is noon, 0 is midnight and 0.25 puts the sun on the horizon. Lights and
 * colours move between their night and noon values by a daylight amount, which is 0.352 at
 * sunrise. Clouds count only when the camera's x and z lie within their radius, and a cloud's
 * strength is capped at one. The strongest covering cloud dims the lights, and its strength
 * combines with the heaviest covering rain to set the sky's overcast.
 */
#include "client/render/SkyEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Mossgrid::Client::computeSkyEnvironment;
using Mossgrid::Client::SkyEnvironment;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;

constexpr float tolerance = 1e-5f;

void expectVec(const glm::vec3& actual, const glm::vec3& expected, float eps = tolerance) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Only position, radius, strength and rain vary between tests; the id stays 7.
WeatherUpdate cloudOver(float x, float z, float radius, float strength, float rain) {
    WeatherUpdate weather;
    CloudState cloud;
    cloud.cloudId = 7;
    cloud.x = x;
    cloud.z = z;
    cloud.radius = radius;
    cloud.strength = strength;
    cloud.rainIntensity = rain;
    weather.clouds.push_back(cloud);
    return weather;
}

// Clouds are placed by x and z, so the cover cases below measure distances from x 10, z -20.
const glm::vec3 camera{10.0f, 40.0f, -20.0f};

// At noon the sun is straight overhead with the moon opposite, and light travels straight down.
// With no clouds, fog equals the sky, and the lights take their full-day values 0.42, 0.45 and
// 0.25, which the other tests scale.
TEST(SkyEnvironment, NoonHasTheFullDaySkyAndNoStars) {
    const SkyEnvironment env = computeSkyEnvironment(0.5f, 0.5f, WeatherUpdate{}, camera);
    expectVec(env.sunPosition, {0.0f, 1.0f, 0.0f});
    expectVec(env.moonPosition, {0.0f, -1.0f, 0.0f});
    expectVec(env.sunDirection, {0.0f, -1.0f, 0.0f});
    expectVec(env.skyColor, {0.0f, 0.58f, 1.0f});
    EXPECT_EQ(env.fogColor, env.skyColor);
    EXPECT_NEAR(env.ambientLight, 0.42f, tolerance);
    EXPECT_NEAR(env.sunLight, 0.45f, tolerance);
    EXPECT_NEAR(env.verticalAmbientLight, 0.25f, tolerance);
    EXPECT_NEAR(env.starVisibility, 0.0f, tolerance);
    EXPECT_NEAR(env.sunVisibility, 1.0f, tolerance);
    EXPECT_NEAR(env.moonVisibility, 0.0f, tolerance);
    // The phase passes through unchanged; exact equality is required.
    EXPECT_EQ(env.lunarPhase, 0.5f);
}

TEST(SkyEnvironment, SunriseStandsOnTheHorizonInFullGlow) {
    const SkyEnvironment env = computeSkyEnvironment(0.25f, 0.0f, WeatherUpdate{}, camera);
    const float length = std::sqrt(1.0f + 0.28f * 0.28f);
    // The rising sun lies toward +x with a fixed 0.28 lean toward +z, normalised by sqrt(1 +
    // 0.0784).
    expectVec(env.sunPosition, {1.0f / length, 0.0f, 0.28f / length});
    // Daylight 0.352 blends the base sky; the glow 0.58 mixes in the dusk red.
    const glm::vec3 base{0.006f * 0.648f, 0.01f + 0.57f * 0.352f, 0.04f + 0.96f * 0.352f};
    // The base colour runs from the night sky (0.006, 0.01, 0.04) toward the noon sky (0, 0.58, 1)
    // by 0.352; for red this leaves 0.006 * 0.648. The final colour is then 0.42 of that base plus
    // 0.58 of the dusk red.
    expectVec(env.skyColor, 0.42f * base + 0.58f * glm::vec3(0.72f, 0.22f, 0.08f));
    EXPECT_EQ(env.fogColor, env.skyColor);
    // At new moon each light moves linearly from its midnight value to its noon value by the
    // daylight amount: ambient 0.1 to 0.42, sun 0 to 0.45, vertical ambient 0.07 to 0.25.
    EXPECT_NEAR(env.ambientLight, 0.1f + 0.32f * 0.352f, tolerance);
    EXPECT_NEAR(env.sunLight, 0.45f * 0.352f, tolerance);
    EXPECT_NEAR(env.verticalAmbientLight, 0.07f + 0.18f * 0.352f, tolerance);
    // On the horizon the sun and the opposite moon share the same visibility, so both discs fade
    // there together.
    EXPECT_NEAR(env.sunVisibility, 0.80175f, 1e-4f);
    EXPECT_NEAR(env.moonVisibility, 0.80175f, 1e-4f);
    EXPECT_NEAR(env.starVisibility, 0.0f, tolerance);
    // Daylight 0.352 is above 0.12: the light still comes from the sun.
    expectVec(env.sunDirection, -env.sunPosition);
}

TEST(SkyEnvironment, MidnightIsLitByTheMoonAccordingToItsPhase) {
    const SkyEnvironment newMoon = computeSkyEnvironment(0.0f, 0.0f, WeatherUpdate{}, camera);
    expectVec(newMoon.sunPosition, {0.0f, -1.0f, 0.0f});
    // At night the light comes from the moon, so the light direction equals -moonPosition, which
    // here is sunPosition itself.
    expectVec(newMoon.sunDirection, newMoon.sunPosition);
    expectVec(newMoon.skyColor, {0.006f, 0.01f, 0.04f});
    EXPECT_NEAR(newMoon.ambientLight, 0.1f, tolerance);
    EXPECT_NEAR(newMoon.sunLight, 0.0f, tolerance);
    EXPECT_NEAR(newMoon.verticalAmbientLight, 0.07f, tolerance);
    EXPECT_NEAR(newMoon.starVisibility, 1.0f, tolerance);
    EXPECT_NEAR(newMoon.sunVisibility, 0.0f, tolerance);
    EXPECT_NEAR(newMoon.moonVisibility, 1.0f, tolerance);

    // Phase 0 adds no moonlight. Phase 0.5 adds 0.04 to ambient and 0.11 to sun light and leaves
    // vertical ambient at 0.07.
    const SkyEnvironment fullMoon = computeSkyEnvironment(0.0f, 0.5f, WeatherUpdate{}, camera);
    EXPECT_NEAR(fullMoon.ambientLight, 0.14f, tolerance);
    EXPECT_NEAR(fullMoon.sunLight, 0.11f, tolerance);
    EXPECT_NEAR(fullMoon.verticalAmbientLight, 0.07f, tolerance);
    EXPECT_EQ(fullMoon.lunarPhase, 0.5f);
}

TEST(SkyEnvironment, ARainingCloudOverheadDimsSkyAndLights) {
    // The camera is about 22.4 from the origin horizontally, inside the radius of 30, so this
    // cloud covers it.
    const SkyEnvironment env =
        computeSkyEnvironment(0.5f, 0.0f, cloudOver(0.0f, 0.0f, 30.0f, 0.8f, 0.6f), camera);
    // Overcast 0.28 * 0.8 + 0.12 * 0.6 = 0.296.
    expectVec(env.skyColor, glm::vec3(0.0f, 0.58f, 1.0f) * 0.704f);
    EXPECT_EQ(env.fogColor, env.skyColor);
    // Each light loses a fixed share scaled by strength 0.8: ambient up to 0.24, sun up to 0.72
    // and vertical ambient up to 0.2. Sun visibility loses up to 0.68.
    EXPECT_NEAR(env.ambientLight, 0.42f * (1.0f - 0.24f * 0.8f), tolerance);
    EXPECT_NEAR(env.sunLight, 0.45f * (1.0f - 0.72f * 0.8f), tolerance);
    EXPECT_NEAR(env.verticalAmbientLight, 0.25f * (1.0f - 0.2f * 0.8f), tolerance);
    EXPECT_NEAR(env.sunVisibility, 1.0f - 0.68f * 0.8f, tolerance);

    const SkyEnvironment night =
        computeSkyEnvironment(0.0f, 0.0f, cloudOver(0.0f, 0.0f, 30.0f, 0.8f, 0.6f), camera);
    // At night the stars lose up to 0.9 and the moon up to 0.72 of their visibility, again scaled
    // by strength.
    EXPECT_NEAR(night.starVisibility, 1.0f - 0.9f * 0.8f, tolerance);
    EXPECT_NEAR(night.moonVisibility, 1.0f - 0.72f * 0.8f, tolerance);
}

TEST(SkyEnvironment, TheStrongestCoveringCloudAndTheHeaviestRainCount) {
    WeatherUpdate weather = cloudOver(10.0f, -20.0f, 5.0f, 0.3f, 0.9f);
    weather.clouds.push_back(cloudOver(12.0f, -20.0f, 5.0f, 0.7f, 0.1f).clouds[0]);
    // This cloud has the largest strength and rain but is about 192 away horizontally, so it must
    // not count.
    weather.clouds.push_back(cloudOver(200.0f, 0.0f, 5.0f, 1.0f, 1.0f).clouds[0]); // far away
    const SkyEnvironment env = computeSkyEnvironment(0.5f, 0.0f, weather, camera);
    // The two near clouds both cover the camera. Strength 0.7 from one and rain 0.9 from the other
    // both enter the result, so each maximum is taken on its own.
    EXPECT_NEAR(env.sunLight, 0.45f * (1.0f - 0.72f * 0.7f), tolerance);
    expectVec(env.skyColor, glm::vec3(0.0f, 0.58f, 1.0f) * (1.0f - (0.28f * 0.7f + 0.12f * 0.9f)));
}

TEST(SkyEnvironment, OnlyCloudsReachingTheCameraDarkenIt) {
    const SkyEnvironment clear = computeSkyEnvironment(0.5f, 0.0f, WeatherUpdate{}, camera);
    struct Case {
        float x, z, radius;
        bool covers;
    };
    // The camera is at x 10, z -20; the edge of a cloud still covers it.
    const std::vector<Case> cases = {
        {13.0f, -16.0f, 5.0f, true},
        {13.0f, -16.0f, 4.99f, false},
        {10.0f, -20.0f, 0.0f, true},
        {40.0f, -20.0f, 29.0f, false},
    };
    // The first case lies at distance sqrt(9 + 16) = 5 exactly, so a cloud covers the camera up to
    // and including its edge; radius 4.99 misses. The last case lies 30 away against a radius of
    // 29.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cloud at " << c.x << ", " << c.z << " radius " << c.radius);
        const SkyEnvironment env =
            computeSkyEnvironment(0.5f, 0.0f, cloudOver(c.x, c.z, c.radius, 1.0f, 1.0f), camera);
        if (c.covers) {
            EXPECT_LT(env.sunLight, clear.sunLight);
            // Strength and rain of 1 give an overcast of 0.28 + 0.12 = 0.4, leaving 0.6 of the
            // clear sky.
            expectVec(env.skyColor, clear.skyColor * 0.6f);
        } else {
            // Exact equality: a cloud that does not cover the camera leaves the results bit for
            // bit unchanged.
            EXPECT_EQ(env.sunLight, clear.sunLight);
            EXPECT_EQ(env.skyColor, clear.skyColor);
        }
    }
}

TEST(SkyEnvironment, ACloudStrongerThanOneKeepsTheLightsAboveZero) {
    const SkyEnvironment env =
        computeSkyEnvironment(0.5f, 0.0f, cloudOver(0.0f, 0.0f, 50.0f, 2.0f, 1.0f), camera);
    // Strength 2 is treated as 1, so the factors are 1 - 0.24, 1 - 0.72 and 1 - 0.2, and the
    // lights stay positive.
    EXPECT_NEAR(env.ambientLight, 0.42f * 0.76f, tolerance);
    EXPECT_NEAR(env.sunLight, 0.45f * 0.28f, tolerance);
    EXPECT_NEAR(env.verticalAmbientLight, 0.25f * 0.8f, tolerance);
    // The sky dims by at most 0.4 however strong the cloud.
    expectVec(env.skyColor, glm::vec3(0.0f, 0.58f, 1.0f) * 0.6f);
}

} // namespace
