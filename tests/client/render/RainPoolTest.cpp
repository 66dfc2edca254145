/*
 * Checks RainPool's per-frame step against expected values worked out by hand. ReferenceDrops
 * repeats the spawn rule with its own seeded generator, so the position, length and alpha of each
 * drop can be compared with the pool's in slot order. Most tests keep the camera far from the
 * small world so that no drop meets a block; the last test fills the world with rock and puts the
 * camera beneath it. The tests check the strength that step returns, the count of live drops out
 * of 1400, that instances follow pool order, the frame-time clamp, and respawning within one
 * frame.
 */
#include "client/render/RainPool.h"

#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using Mossgrid::BlockType;
using Mossgrid::World;
using Mossgrid::Client::RainDrop;
using Mossgrid::Client::rainDropWidth;
using Mossgrid::Client::RainInstance;
using Mossgrid::Client::RainPool;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;

// Sets only the centre, radius and rain intensity; every other CloudState field keeps its default.
CloudState cloud(float x, float z, float radius, float rain) {
    CloudState c;
    c.x = x;
    c.z = z;
    c.radius = radius;
    c.rainIntensity = rain;
    return c;
}

WeatherUpdate weatherOf(std::vector<CloudState> clouds, float windX = 0.0f, float windZ = 0.0f) {
    WeatherUpdate w;
    w.windX = windX;
    w.windZ = windZ;
    w.clouds = std::move(clouds);
    return w;
}

// An independent reading of the weather and of the drop generator.
float rainAt(const WeatherUpdate& w, float x, float z) {
    // Takes the highest intensity among clouds whose disc contains (x, z), the edge included. For
    // example, a cloud at the origin with radius 5 covers (3, 4) because 25 >= 25. Outside every
    // cloud the result is 0.
    float rain = 0.0f;
    for (const CloudState& c : w.clouds) {
        const float dx = x - c.x, dz = z - c.z;
        if (c.radius * c.radius >= dx * dx + dz * dz) {
            rain = std::max(rain, c.rainIntensity);
        }
    }
    return rain;
}

// The pool's drops are compared with these one slot at a time, so the order of draws matters: x,
// z, height, length, then alpha.
class ReferenceDrops {
public:
    std::optional<RainDrop> spawn(const WeatherUpdate& w, const glm::vec3& camera) {
        // c0 scales alpha with the square of the clamped intensity over the camera: g = 0 gives
        // 0.08 and g = 1 gives 1.0.
        const float g = std::clamp(rainAt(w, camera.x, camera.z), 0.0f, 1.0f);
        const float c0 = 0.08f + 0.92f * g * g;
        // Tries at most 32 points in the 96 x 96 square centred on the camera. Each miss still
        // uses two draws, which moves every later drop along the sequence.
        for (int attempt = 0; attempt < 32; ++attempt) {
            const float x = camera.x - 48.0f + 96.0f * next();
            const float z = camera.z - 48.0f + 96.0f * next();
            if (rainAt(w, x, z) > 0.0f) {
                RainDrop drop;
                // Drops start between 32 and 96 blocks above the camera.
                drop.position = {x, camera.y + 32.0f + 64.0f * next(), z};
                // For example, g = 0 gives lengths in [0.45, 0.65) and g = 1 gives [0.8, 1.8).
                const float lo = 0.45f + 0.35f * g, hi = 0.65f + 1.15f * g;
                drop.lengthScale = lo + (hi - lo) * next();
                drop.alpha = 0.45f * c0 + (0.9f * c0 - 0.45f * c0) * next();
                drop.alive = true;
                return drop;
            }
        }
        return std::nullopt;
    }

private:
    // Scales the 32-bit output by 2^-32. Rounding to float can give exactly 1.0, so that case is
    // pulled down to the largest float below 1.
    float next() {
        const float u = std::ldexp(static_cast<float>(m_generator()), -32);
        return u < 1.0f ? u : 0.99999994f;
    }

    std::mt19937 m_generator{2026u};
};

// Uses float tolerance, so the reference need not match the pool bit for bit.
void expectSameDrop(const RainDrop& actual, const RainDrop& expected) {
    EXPECT_TRUE(actual.alive);
    EXPECT_FLOAT_EQ(actual.position.x, expected.position.x);
    EXPECT_FLOAT_EQ(actual.position.y, expected.position.y);
    EXPECT_FLOAT_EQ(actual.position.z, expected.position.z);
    EXPECT_FLOAT_EQ(actual.lengthScale, expected.lengthScale);
    EXPECT_FLOAT_EQ(actual.alpha, expected.alpha);
}

std::size_t aliveCount(const RainPool& pool) {
    return static_cast<std::size_t>(
        std::count_if(pool.drops().begin(), pool.drops().end(), [](const RainDrop& d) { return d.alive; }));
}

class RainPoolTest : public testing::Test {
protected:
    // The world lies around the origin; this camera is far from it, so no
    // drop ever meets a block.
    const glm::vec3 farCamera{500.0f, 100.0f, -500.0f};
    std::unique_ptr<World> world = Mossgrid::Test::makeSmallWorld();
    RainPool pool;
};

// Three dry cases: no clouds, a cloud whose near edge lies 49 blocks off (just outside the
// 48-block half square), and a cloud with zero intensity. In each, step returns 0 and must take no
// draws, so the first spawned drop is still the seed's first.
TEST_F(RainPoolTest, WithoutRainOverTheCameraEveryDropDiesAndNoDrawIsTaken) {
    const WeatherUpdate downpour = weatherOf({cloud(farCamera.x, farCamera.z, 500.0f, 1.0f)});
    for (const WeatherUpdate& dry :
         {WeatherUpdate{}, weatherOf({cloud(farCamera.x + 100.0f, farCamera.z, 51.0f, 1.0f)}),
          weatherOf({cloud(farCamera.x, farCamera.z, 500.0f, 0.0f)})}) {
        SCOPED_TRACE(dry.clouds.size());
        RainPool fresh;
        EXPECT_EQ(fresh.step(dry, *world, farCamera, 0.016), 0.0f);
        EXPECT_EQ(fresh.step(dry, *world, farCamera, 0.016), 0.0f);
        EXPECT_TRUE(fresh.instances().empty());
        EXPECT_EQ(aliveCount(fresh), 0u);
        // The generator is untouched: the first drop is the seed's first.
        RainDrop drop;
        ASSERT_TRUE(fresh.spawnDrops(drop, downpour, farCamera));
        expectSameDrop(drop, *ReferenceDrops().spawn(downpour, farCamera));
    }

    // A frame time of 0 with rain over the camera fills all 1400 slots; the next dry frame then
    // kills every drop.
    ASSERT_GT(pool.step(downpour, *world, farCamera, 0.0), 0.0f);
    ASSERT_EQ(aliveCount(pool), 1400u);
    EXPECT_EQ(pool.step(WeatherUpdate{}, *world, farCamera, 0.016), 0.0f);
    EXPECT_TRUE(pool.instances().empty());
    EXPECT_EQ(aliveCount(pool), 0u);
}

TEST_F(RainPoolTest, AFullDownpourKeepsAllDropsAlive) {
    // An intensity of 1.7 gives the same strength of 1 as 1.0, so intensity is clamped.
    for (const float intensity : {1.0f, 1.7f}) {
        SCOPED_TRACE(intensity);
        RainPool full;
        const float strength = full.step(weatherOf({cloud(farCamera.x, farCamera.z, 300.0f, intensity)}),
                                         *world, farCamera, 0.0);
        EXPECT_EQ(strength, 1.0f);
        EXPECT_EQ(full.drops().size(), 1400u);
        EXPECT_EQ(aliveCount(full), 1400u);
        EXPECT_EQ(full.instances().size(), 1400u);
    }
    // A full downpour gives width 0.035, and no rain gives 35 % of that.
    EXPECT_FLOAT_EQ(rainDropWidth(1.0f), 0.035f);
    EXPECT_FLOAT_EQ(rainDropWidth(0.0f), 0.35f * 0.035f);
}

TEST_F(RainPoolTest, TheFirstDropsComeFromTheSeededGeneratorInPoolOrder) {
    // Light rain over the camera, heavier rain reaching it only within the
    // margin: E = 0.8, the first round(1400 x 0.656) = 918 drops are active.
    const WeatherUpdate weather = weatherOf(
        {cloud(farCamera.x, farCamera.z, 10.0f, 0.5f), cloud(farCamera.x + 30.0f, farCamera.z, 15.0f, 0.8f)});
    // The strength is 0.8, not the 0.5 over the camera itself, because the heavier cloud reaches
    // into the spawn square.
    EXPECT_FLOAT_EQ(pool.step(weather, *world, farCamera, 0.0), 0.8f);

    ReferenceDrops reference;
    std::size_t spawned = 0;
    std::size_t missed = 0;
    // Slots at index 918 and above must be dead. Below that, each live slot consumes the reference
    // sequence in the same order.
    for (std::size_t i = 0; i < 1400; ++i) {
        SCOPED_TRACE(i);
        const RainDrop& drop = pool.drops()[i];
        if (i >= 918) {
            EXPECT_FALSE(drop.alive);
            continue;
        }
        if (const std::optional<RainDrop> expected = reference.spawn(weather, farCamera)) {
            expectSameDrop(drop, *expected);
            ++spawned;
        } else {
            EXPECT_FALSE(drop.alive); // 32 misses: stays dead this frame
            ++missed;
        }
    }
    // About 11 % of the square is rained on: some drops found no place.
    EXPECT_GT(missed, 0u);
    // Only live drops are drawn.
    ASSERT_EQ(pool.instances().size(), spawned);
    // Instances follow the pool's order.
    const RainDrop& firstAlive =
        *std::find_if(pool.drops().begin(), pool.drops().end(), [](const RainDrop& d) { return d.alive; });
    const RainInstance& first = pool.instances().front();
    EXPECT_EQ(first.position, firstAlive.position);
    EXPECT_EQ(first.lengthScale, firstAlive.lengthScale);
    EXPECT_EQ(first.alpha, firstAlive.alpha);
}

TEST_F(RainPoolTest, DropsOnlyAppearWhereACloudItselfRains) {
    // The cloud reaches the camera only with the 48-block margin.
    const WeatherUpdate weather = weatherOf({cloud(farCamera.x + 60.0f, farCamera.z, 20.0f, 0.6f)});
    EXPECT_FLOAT_EQ(pool.step(weather, *world, farCamera, 0.0), 0.6f);
    ASSERT_FALSE(pool.instances().empty());
    for (const RainInstance& drop : pool.instances()) {
        EXPECT_GT(rainAt(weather, drop.position.x, drop.position.z), 0.0f);
        EXPECT_GE(drop.position.x, farCamera.x + 40.0f);
        // Nothing rains on the camera: the dimmest, shortest drops.
        EXPECT_GE(drop.lengthScale, 0.45f);
        EXPECT_LT(drop.lengthScale, 0.65f);
        EXPECT_GE(drop.alpha, 0.45f * 0.08f);
        EXPECT_LT(drop.alpha, 0.9f * 0.08f);
    }
}

TEST_F(RainPoolTest, DropsFallAndDriftByTheClampedFrameTime) {
    const WeatherUpdate weather = weatherOf({cloud(farCamera.x, farCamera.z, 300.0f, 1.0f)}, 4.0f, -6.0f);
    pool.step(weather, *world, farCamera, 0.0);
    const std::vector<RainDrop> before = pool.drops();

    // Frame times of zero, negative and NaN move nothing.
    for (const double still : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        pool.step(weather, *world, farCamera, still);
        for (std::size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(pool.drops()[i].position, before[i].position) << i;
        }
    }

    // A 0.5 s frame is clamped to 0.05 s. Drops fall 1.4 blocks in that time (28 per second) and
    // drift by wind x 0.18 x dt, so x moves 4 x 0.18 x 0.05 = 0.036.
    pool.step(weather, *world, farCamera, 0.5); // counts as 0.05
    ASSERT_EQ(pool.instances().size(), 1400u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const glm::vec3& p = pool.drops()[i].position;
        EXPECT_FLOAT_EQ(p.y, before[i].position.y - 1.4f);
        EXPECT_NEAR(p.x, before[i].position.x + 4.0f * 0.18f * 0.05f, 1e-4f);
        EXPECT_NEAR(p.z, before[i].position.z - 6.0f * 0.18f * 0.05f, 1e-4f);
    }
}

// The drift is 20000 x 0.18 x 0.05 = 180 blocks. Every drop therefore dies in the same frame it
// moves and respawns inside the 48-block square, but none is drawn until the next frame.
TEST_F(RainPoolTest, ADropSpawnedThisFrameFallsAtOnceAndMayBeRespawned) {
    // A gale blows every drop 180 blocks in one frame, beyond the 72 kept.
    const WeatherUpdate gale = weatherOf({cloud(farCamera.x, farCamera.z, 1000.0f, 1.0f)}, 20000.0f, 0.0f);
    pool.step(gale, *world, farCamera, 0.05);
    EXPECT_TRUE(pool.instances().empty());
    EXPECT_EQ(aliveCount(pool), 1400u); // respawned, shown from the next frame
    for (const RainDrop& drop : pool.drops()) {
        EXPECT_LE(std::abs(drop.position.x - farCamera.x), 48.0f);
        EXPECT_GE(drop.position.y, farCamera.y + 32.0f);
    }
}

// Every drawn drop must lie within 72 blocks horizontally, no more than 32 below the camera, under
// a raining cloud, and with its rounded cell outside the world's blocks.
TEST_F(RainPoolTest, DrawnDropsStayNearTheCameraUnderTheRainAndOutOfBlocks) {
    // A solid world; the camera under it, so that drops spawn in and around it.
    Mossgrid::Test::fillBlocks(*world, {-16, 0, -16}, {15, 31, 15}, BlockType::Rock);
    const glm::vec3 camera{0.0f, -40.0f, 0.0f};
    const WeatherUpdate weather =
        weatherOf({cloud(10.0f, 0.0f, 20.0f, 0.6f), cloud(-60.0f, 20.0f, 30.0f, 0.9f)}, 30.0f, 10.0f);
    std::size_t drawn = 0;
    for (int frame = 0; frame < 80; ++frame) {
        SCOPED_TRACE(frame);
        pool.step(weather, *world, camera, 0.05);
        drawn += pool.instances().size();
        for (const RainInstance& drop : pool.instances()) {
            const glm::vec3& p = drop.position;
            ASSERT_LE((p.x - camera.x) * (p.x - camera.x) + (p.z - camera.z) * (p.z - camera.z),
                      72.0f * 72.0f);
            ASSERT_GE(p.y, camera.y - 32.0f);
            ASSERT_GT(rainAt(weather, p.x, p.z), 0.0f);
            const Gl::Point cell{std::round(p.x), std::round(p.y), std::round(p.z)};
            ASSERT_FALSE(cell.isInside(world->getBounds())) << p.x << " " << p.y << " " << p.z;
        }
    }
    EXPECT_GT(drawn, 0u);
}

} // namespace
