/*
 * Tests the underwater helpers. isCameraUnderwater finds the block nearest the camera, rounding
 * halves away from zero. It then compares the camera's height in that block with a water surface
 * blended from four corner heights, which a callback supplies. stepUnderwaterFactor fades a factor
 * between 0 and 1 over time, and tintUnderwater, effectiveFog and underwaterOverlay blend the sky,
 * the fog and a screen tint by that factor. The fixture logs each block whose heights were asked
 * for, so a test can see which block was examined and when the lookup stopped before asking.
 */
#include "client/render/UnderwaterEffects.h"

#include "core/BlockData.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Mossgrid::BlockData;
using Mossgrid::BlockPos;
using Mossgrid::BlockType;
using Mossgrid::World;
using Mossgrid::Client::effectiveFog;
using Mossgrid::Client::FogValues;
using Mossgrid::Client::isCameraUnderwater;
using Mossgrid::Client::SkyEnvironment;
using Mossgrid::Client::stepUnderwaterFactor;
using Mossgrid::Client::tintUnderwater;
using Mossgrid::Client::underwaterOverlay;
using Mossgrid::Client::WaterCornerHeights;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Water blocks in the small world (x and z from -16 to 15, y from 0 to 31),
// a rock beside them, and corner heights handed out per block.
class UnderwaterTest : public testing::Test {
protected:
    // The world spans x and z from -16 to 15 and y from 0 to 31, so (15, 31, 15) is its top corner
    // block and probes the edge.
    void SetUp() override {
        world = Mossgrid::Test::makeSmallWorld();
        world->setBlock(BlockData(BlockPos{2, 5, 3}, BlockType::Water));
        world->setBlock(BlockData(BlockPos{-3, 5, -4}, BlockType::Water));
        world->setBlock(BlockData(BlockPos{15, 31, 15}, BlockType::Water));
        // A rock two blocks along x from the first water block gives a solid, non-water target.
        world->setBlock(BlockData(BlockPos{4, 5, 3}, BlockType::Rock));
    }

    bool underwater(const glm::vec3& camera) {
        // Each call to the heights callback is logged in asked, and every call gets the fixture's
        // current heights.
        return isCameraUnderwater(*world, camera, [this](const BlockPos& p) {
            asked.push_back(p);
            return heights;
        });
    }

    std::unique_ptr<World> world;
    // Corners default to full height; tests overwrite them before calling underwater.
    WaterCornerHeights heights{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<BlockPos> asked;
};

TEST_F(UnderwaterTest, AFullBlockCoversTheCameraAtAnyHeightInside) {
    EXPECT_TRUE(underwater({2.0f, 4.5f, 3.0f})); // 4.5 rounds up into the block
    EXPECT_TRUE(underwater({2.3f, 5.0f, 2.6f}));
    EXPECT_TRUE(underwater({1.6f, 5.49f, 3.49f}));
    EXPECT_FALSE(underwater({2.0f, 5.5f, 3.0f})); // the block above is air
    ASSERT_FALSE(asked.empty());
    // The first lookup is for the camera's own rounded block.
    EXPECT_EQ(asked.front(), (BlockPos{2, 5, 3}));
}

TEST_F(UnderwaterTest, AThinLayerCoversOnlyItsLowestPart) {
    // A uniform 0.12 layer puts the surface at 4.5 + 0.12 = 4.62, between the probes at 4.61 and
    // 4.63.
    heights = {0.12f, 0.12f, 0.12f, 0.12f};
    EXPECT_TRUE(underwater({2.0f, 4.55f, 3.0f}));
    EXPECT_TRUE(underwater({2.0f, 4.61f, 3.0f}));
    EXPECT_FALSE(underwater({2.0f, 4.63f, 3.0f}));
    // At y 5.2 the camera is above the thin surface, even though it is still inside the water
    // block.
    EXPECT_FALSE(underwater({2.0f, 5.2f, 3.0f}));
}

TEST_F(UnderwaterTest, TheSurfaceIsInterpolatedBetweenTheCorners) {
    // Corners (-x,-z), (+x,-z), (+x,+z), (-x,+z) of the block at (2, 5, 3),
    // whose bottom face lies at y 4.5.
    heights = {0.2f, 0.4f, 0.8f, 0.6f};
    struct Case {
        float x, z, surface;
    };
    const Case cases[] = {
        {1.5f, 2.5f, 0.2f},    {2.49f, 2.5f, 0.398f}, {2.49f, 3.49f, 0.794f},
        {1.5f, 3.49f, 0.596f}, {2.0f, 3.0f, 0.5f},    {1.75f, 3.0f, 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
        // A margin of ±0.002 brackets the surface closely enough to catch any error in the blend.
        EXPECT_TRUE(underwater({c.x, 4.5f + c.surface - 0.002f, c.z}));
        EXPECT_FALSE(underwater({c.x, 4.5f + c.surface + 0.002f, c.z}));
    }
}

TEST_F(UnderwaterTest, HalvesRoundAwayFromZeroOnTheNegativeSide) {
    // x -2.5 belongs to the block at -3, z -4.5 to the block at -5 (not water).
    EXPECT_TRUE(underwater({-2.5f, 5.0f, -4.2f}));
    EXPECT_TRUE(underwater({-3.4f, 5.0f, -3.5f}));
    EXPECT_FALSE(underwater({-3.0f, 5.0f, -4.5f}));
}

TEST_F(UnderwaterTest, NoWaterOutsideTheWorldOrAtANonFinitePosition) {
    const glm::vec3 cameras[] = {
        {4.0f, 5.0f, 3.0f},    // rock
        {0.0f, 20.0f, 0.0f},   // air in a grid item that does not exist
        {2.0f, -1.0f, 3.0f},   // below the world
        {15.0f, 31.5f, 15.0f}, // rounds to the layer above the top
        {15.6f, 31.0f, 15.0f}, // rounds beyond the world's side
        {1e30f, 5.0f, 3.0f},   {nan, 5.0f, 3.0f}, {2.0f, nan, 3.0f},
        {2.0f, 5.0f, nan},     {inf, 5.0f, 3.0f}, {2.0f, -inf, 3.0f},
    };
    for (const glm::vec3& camera : cameras) {
        SCOPED_TRACE(testing::Message() << camera.x << ", " << camera.y << ", " << camera.z);
        EXPECT_FALSE(underwater(camera));
    }
    // No case reached the callback: rock, air, out-of-world and non-finite positions are all
    // rejected before heights are asked for.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(underwater({15.0f, 31.0f, 15.0f})); // the top corner block itself
}

TEST(UnderwaterFactor, FadesInAndOutOverAThirdOfASecond) {
    // Each 0.1 s step adds 0.1 / 0.35 = 0.2857143, so a full fade takes 0.35 s, and the factor
    // stops at 1 and at 0.
    const float in[] = {0.2857143f, 0.5714286f, 0.8571429f, 1.0f, 1.0f};
    float factor = 0.0f;
    for (float expected : in) {
        factor = stepUnderwaterFactor(factor, true, 0.1);
        EXPECT_NEAR(factor, expected, 1e-6f);
    }
    const float out[] = {0.7142857f, 0.4285714f, 0.1428571f, 0.0f, 0.0f};
    for (float expected : out) {
        factor = stepUnderwaterFactor(factor, false, 0.1);
        EXPECT_NEAR(factor, expected, 1e-6f);
    }
    EXPECT_EQ(stepUnderwaterFactor(0.0f, true, 1.0), 1.0f);
    EXPECT_EQ(stepUnderwaterFactor(0.6f, false, 5.0), 0.0f);
    // A zero or negative time step leaves the factor as it is.
    EXPECT_EQ(stepUnderwaterFactor(0.6f, true, 0.0), 0.6f);
    EXPECT_EQ(stepUnderwaterFactor(0.6f, true, -1.0), 0.6f);
}

// Daytime values in which every field differs from the underwater tints, so each blend shows in
// the results.
SkyEnvironment sampleEnvironment() {
    SkyEnvironment env;
    env.skyColor = {0.0f, 0.58f, 1.0f};
    env.fogColor = {0.1f, 0.5f, 0.9f};
    env.sunPosition = {0.0f, 1.0f, 0.0f};
    env.moonPosition = {0.0f, -1.0f, 0.0f};
    env.sunDirection = {0.0f, -1.0f, 0.0f};
    env.ambientLight = 0.42f;
    env.sunLight = 0.45f;
    env.verticalAmbientLight = 0.25f;
    env.starVisibility = 0.3f;
    env.sunVisibility = 1.0f;
    env.moonVisibility = 0.5f;
    env.lunarPhase = 0.25f;
    return env;
}

TEST(UnderwaterEnvironment, FullyUnderWaterTakesTheTintsAndHidesTheSky) {
    const SkyEnvironment above = sampleEnvironment();
    // A factor of 3 gives the same result as 1, so the factor is clamped above.
    for (float factor : {1.0f, 3.0f}) {
        const SkyEnvironment env = tintUnderwater(above, factor);
        EXPECT_EQ(env.skyColor, glm::vec3(0.0105f, 0.1092f, 0.1428f));
        EXPECT_EQ(env.fogColor, glm::vec3(0.025f, 0.26f, 0.34f));
        EXPECT_FLOAT_EQ(env.ambientLight, 0.78f * 0.42f);
        // At full strength the sun light is halved, while ambient and vertical ambient keep 0.78
        // of their values.
        EXPECT_FLOAT_EQ(env.sunLight, 0.225f);
        EXPECT_FLOAT_EQ(env.verticalAmbientLight, 0.25f * 0.78f);
        EXPECT_EQ(env.starVisibility, 0.0f);
        EXPECT_EQ(env.sunVisibility, 0.0f);
        EXPECT_EQ(env.moonVisibility, 0.0f);
        // Positions, light direction and phase are never tinted.
        EXPECT_EQ(env.sunPosition, above.sunPosition);
        EXPECT_EQ(env.moonPosition, above.moonPosition);
        EXPECT_EQ(env.sunDirection, above.sunDirection);
        EXPECT_EQ(env.lunarPhase, above.lunarPhase);
    }
    // In the dark the ambient light is raised to 0.24 under water.
    SkyEnvironment night = above;
    night.ambientLight = 0.1f;
    // At night 0.78 · 0.1 would fall below 0.24, so under water the ambient light is raised to
    // 0.24. At factor 0.5 the result is halfway between 0.1 and 0.24, giving 0.17.
    EXPECT_FLOAT_EQ(tintUnderwater(night, 1.0f).ambientLight, 0.24f);
    EXPECT_FLOAT_EQ(tintUnderwater(night, 0.5f).ambientLight, 0.17f);
}

TEST(UnderwaterEnvironment, AboveWaterNothingChangesAndHalfWayBlends) {
    const SkyEnvironment above = sampleEnvironment();
    for (float factor : {0.0f, -1.0f}) {
        const SkyEnvironment env = tintUnderwater(above, factor);
        // A factor of zero or below returns the input unchanged, down to its bytes.
        EXPECT_EQ(std::memcmp(&env, &above, sizeof env), 0);
    }
    const SkyEnvironment half = tintUnderwater(above, 0.5f);
    // At factor 0.5 the fog's green sits halfway between 0.5 and 0.26, and the sun keeps 0.75 of
    // its light, halfway to the halved value.
    EXPECT_FLOAT_EQ(half.fogColor.y, 0.5f * 0.5f + 0.26f * 0.5f);
    EXPECT_FLOAT_EQ(half.sunLight, 0.45f * 0.75f);
    EXPECT_FLOAT_EQ(half.starVisibility, 0.15f);
}

TEST(UnderwaterFog, PullsTheFogInUnderWater) {
    struct Case {
        bool enabled;
        double start, end;
        float factor;
        FogValues expected;
    };
    // The fog end is kept at least one past the start, so ends of 60 and 80.5 both become 81. The
    // distances blend toward 10 and 120 by the factor, for example 80 − 70 · 0.0005 = 79.965.
    // Disabled fog stays disabled at factor 0.0005 but is switched on by 0.002. Full strength
    // gives 10 and 120 even from a far fog.
    const Case cases[] = {
        {true, 80.0, 220.0, 0.0f, {true, 80.0f, 220.0f}},
        {true, 80.0, 60.0, 0.0f, {true, 80.0f, 81.0f}},
        {true, 80.0, 80.5, 0.0f, {true, 80.0f, 81.0f}},
        {false, 80.0, 220.0, 0.0005f, {false, 79.965f, 219.95f}},
        {false, 80.0, 220.0, 0.002f, {true, 79.86f, 219.8f}},
        {false, 80.0, 220.0, 1.0f, {true, 10.0f, 120.0f}},
        {true, 300.0, 900.0, 1.0f, {true, 10.0f, 120.0f}},
        {true, 80.0, 220.0, 0.5f, {true, 45.0f, 170.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.start << " " << c.end << " " << c.factor);
        const FogValues fog = effectiveFog(c.enabled, c.start, c.end, c.factor);
        EXPECT_EQ(fog.enabled, c.expected.enabled);
        EXPECT_NEAR(fog.start, c.expected.start, 1e-4f);
        EXPECT_NEAR(fog.end, c.expected.end, 1e-4f);
    }
    // The ends of the fade are exact.
    EXPECT_EQ(effectiveFog(true, 80.0, 220.0, 1.0f).start, 10.0f);
    EXPECT_EQ(effectiveFog(true, 80.0, 220.0, 1.0f).end, 120.0f);
    EXPECT_EQ(effectiveFog(true, 80.3, 220.7, 0.0f).start, 80.3f);
    EXPECT_EQ(effectiveFog(true, 80.3, 220.7, 0.0f).end, 220.7f);
}

TEST(UnderwaterOverlay, ShowsAFaintTintOnlyUnderWater) {
    // Factors of 0.001 and below give no overlay.
    EXPECT_FALSE(underwaterOverlay(0.0f));
    EXPECT_FALSE(underwaterOverlay(0.001f));
    const auto full = underwaterOverlay(1.0f);
    ASSERT_TRUE(full);
    // The overlay uses the underwater fog colour, and its opacity is 0.06 times the factor.
    EXPECT_EQ(full->tintColor, glm::vec3(0.025f, 0.26f, 0.34f));
    EXPECT_FLOAT_EQ(full->opacity, 0.06f);
    EXPECT_FLOAT_EQ(underwaterOverlay(0.5f)->opacity, 0.03f);
}

} // namespace
