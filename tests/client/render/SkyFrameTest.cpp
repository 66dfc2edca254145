/*
 * Exercises the per-frame sky helpers. skyProjectionView drops the view's translation so the sky
 * stays centred on the eye. celestialBodies turns an environment into sun and moon sprites, and
 * cloudPassUniforms derives billboard axes and a bounded light level. cloudDraw places one weather
 * cloud at an altitude and turn taken from its id, or drops it when it is too far away
 * horizontally. Each test fills a SkyEnvironment or CloudState by hand with just the fields it
 * checks.
 */
#include "client/render/SkyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using Mossgrid::Client::celestialBodies;
using Mossgrid::Client::cloudDraw;
using Mossgrid::Client::cloudPassUniforms;
using Mossgrid::Client::isSkyVisible;
using Mossgrid::Client::SkyEnvironment;
using Mossgrid::Client::skyProjectionView;
using Mossgrid::Net::CloudState;

void expectVec(const glm::vec3& actual, const glm::vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// The expected matrix looks from the origin along the same front direction. A match shows that the
// rotation is kept and only the eye's position is removed.
TEST(SkyFrame, TheSkyMatrixKeepsTheViewsTurnButNotItsPlace) {
    const glm::mat4 projection = glm::perspective(1.2f, 1.5f, 0.01f, 1000.0f);
    const glm::vec3 front = glm::normalize(glm::vec3(0.3f, -0.2f, -1.0f));
    const glm::vec3 eye{120.0f, 64.0f, -75.0f};
    const glm::mat4 view = glm::lookAt(eye, eye + front, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 expected = projection * glm::lookAt(glm::vec3(0.0f), front, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 sky = skyProjectionView(projection, view);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(sky[c][r], expected[c][r], 1e-4f) << c << ", " << r;
        }
    }
}

TEST(SkyFrame, SunAndMoonSpritesFollowTheEnvironment) {
    SkyEnvironment env;
    env.sunPosition = {0.6f, 0.8f, 0.0f};
    env.moonPosition = -env.sunPosition;
    env.sunVisibility = 0.7f;
    env.moonVisibility = 0.001f;
    env.lunarPhase = 0.3f;
    const auto bodies = celestialBodies(env);
    EXPECT_EQ(bodies[0].position, env.sunPosition);
    // The sprite sizes are fixed: 173 for the sun and 92 for the moon.
    EXPECT_EQ(bodies[0].pointSize, 173.0f);
    EXPECT_FALSE(bodies[0].moon);
    // Elevation is the y of the sprite's position, compared exactly: 0.8 for the sun and -0.8 for
    // the opposite moon.
    EXPECT_EQ(bodies[0].elevation(), 0.8f);
    // Visibility 0.7 counts as visible while 0.001 does not, so isSkyVisible requires more than
    // 0.001.
    EXPECT_TRUE(isSkyVisible(bodies[0].visibility));
    EXPECT_EQ(bodies[1].position, env.moonPosition);
    EXPECT_EQ(bodies[1].pointSize, 92.0f);
    EXPECT_TRUE(bodies[1].moon);
    EXPECT_EQ(bodies[1].elevation(), -0.8f);
    EXPECT_EQ(bodies[1].lunarPhase, 0.3f);
    EXPECT_FALSE(isSkyVisible(bodies[1].visibility));
}

TEST(SkyFrame, CloudBillboardsFaceTheCameraAndTakeTheLightWithinBounds) {
    SkyEnvironment env;
    env.fogColor = {0.2f, 0.3f, 0.4f};
    const glm::vec3 eye{5.0f, 40.0f, 7.0f};
    // Looking along +x: right is +z.
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    env.ambientLight = 0.42f;
    env.sunLight = 0.45f;
    env.verticalAmbientLight = 0.25f;
    const auto day = cloudPassUniforms(env, view, eye);
    // Looking along +x with +y up, the camera's right axis is +z and its up axis is +y; billboards
    // are built from these.
    expectVec(day.cameraRight, {0.0f, 0.0f, 1.0f});
    expectVec(day.cameraUp, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(day.cameraPos, eye);
    EXPECT_EQ(day.fogColor, env.fogColor);
    // All three cases fit the sum of the three lights held within [0.16, 1]. The day sum 1.12
    // becomes 1, the night sum 0.10 is raised to 0.16, and 0.35 passes through unchanged.
    EXPECT_EQ(day.lightLevel, 1.0f);
    env.ambientLight = 0.05f;
    env.sunLight = 0.0f;
    env.verticalAmbientLight = 0.05f;
    EXPECT_EQ(cloudPassUniforms(env, view, eye).lightLevel, 0.16f);
    env.ambientLight = 0.3f;
    EXPECT_FLOAT_EQ(cloudPassUniforms(env, view, eye).lightLevel, 0.35f);
}

TEST(SkyFrame, EachCloudHasItsOwnAltitudeAndTurnFromItsId) {
    CloudState cloud;
    cloud.cloudId = 997ull * 5 + 499; // r = 499 / 997
    cloud.x = 100.0f;
    cloud.z = -40.0f;
    cloud.radius = 30.0f;
    cloud.strength = 1.7f;
    const auto draw = cloudDraw(cloud, {0.0f, 50.0f, 0.0f});
    ASSERT_TRUE(draw);
    const float r = 499.0f / 997.0f;
    // With r = (id mod 997) / 997 ≈ 0.5005, the altitude is 72 + 10r ≈ 77.005 and the turn is 2πr
    // ≈ 3.145. Ids that differ by a multiple of 997 therefore share both.
    expectVec(draw->center, {100.0f, 72.0f + 10.0f * r, -40.0f});
    EXPECT_EQ(draw->radius, 30.0f);
    EXPECT_NEAR(draw->rotation, 2.0f * 3.14159265f * r, 1e-6f);
    // Strength is clamped to [0, 1]: 1.7 becomes 1 here, and -0.5 becomes 0 below.
    EXPECT_EQ(draw->strength, 1.0f);

    cloud.cloudId = 0xFFFFFFFFFFFFFFFFull; // (2^64 - 1) mod 997 = 960: no overflow on the way
    cloud.strength = -0.5f;
    const auto high = cloudDraw(cloud, {0.0f, 50.0f, 0.0f});
    ASSERT_TRUE(high);
    EXPECT_NEAR(high->center.y, 72.0f + 10.0f * 960.0f / 997.0f, 1e-5f);
    EXPECT_EQ(high->strength, 0.0f);
}

TEST(SkyFrame, CloudsBeyondTheirRadiusPlus320BlocksAreNotDrawn) {
    CloudState cloud;
    cloud.x = 0.0f;
    cloud.z = 0.0f;
    cloud.radius = 30.0f;
    // 350 blocks away horizontally; the camera's height does not count.
    EXPECT_TRUE(cloudDraw(cloud, {210.0f, 5000.0f, 280.0f}));
    // The first camera is sqrt(210² + 280²) = 350 away, exactly the radius plus 320, and is still
    // drawn. Moving 0.1 further in z passes the limit, so the bound is inclusive.
    EXPECT_FALSE(cloudDraw(cloud, {210.0f, 0.0f, 280.1f}));
    EXPECT_FALSE(cloudDraw(cloud, {-351.0f, 0.0f, 0.0f}));
}

} // namespace
