/*
 * Checks the fixed sky decoration from generateSkyContent against an independent replay of a
 * std::mt19937 seeded with 4021. Each star takes four draws, and the cloud puffs continue the same
 * stream after all 900 stars. Draws turns each 32-bit output into a float in [0, 1), so the tests
 * can rebuild the first five stars and puffs exactly. They then check the value ranges of every
 * element and that two calls give byte-identical arrays.
 */
#include "client/render/SkyContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

using Mossgrid::Client::CloudPuff;
using Mossgrid::Client::generateSkyContent;
using Mossgrid::Client::SkyContent;
using Mossgrid::Client::Star;

// An independent reading of the generator: one 32-bit output scaled to
// [0, 1) in single precision.
class Draws {
public:
    // Multiplying by 2^-32 can round the largest outputs up to exactly 1.0f in single precision.
    // That case is pulled back to 0.99999994f, the largest float below one, so the range stays
    // half-open.
    float next() {
        const float u = std::ldexp(static_cast<float>(m_generator()), -32);
        return u < 1.0f ? u : 0.99999994f;
    }
    // Each generator output is one draw, so skipping 900 * 4 outputs passes over every star's
    // draws.
    void skip(int count) { m_generator.discard(static_cast<unsigned long long>(count)); }

private:
    // Every Draws object is seeded the same way, so each test starts from the first output of the
    // stream.
    std::mt19937 m_generator{4021u};
};

constexpr float twoPi = 6.2831853f;

// Per star the draw order is height, azimuth, brightness, size. A height y uniform in [-1, 1) with
// ring radius sqrt(1 - y²) places the point uniformly on the unit sphere.
TEST(SkyContent, StarsComeFirstFromTheSeededGenerator) {
    const SkyContent content = generateSkyContent();
    ASSERT_EQ(content.stars.size(), 900u);
    Draws draws;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const float y = -1.0f + 2.0f * draws.next();
        const float phi = twoPi * draws.next();
        const float brightness = 0.45f + 0.55f * draws.next();
        const float size = 1.0f + 2.2f * draws.next();
        const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const Star& star = content.stars[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(star.position[0], r * std::cos(phi));
        EXPECT_FLOAT_EQ(star.position[1], y);
        EXPECT_FLOAT_EQ(star.position[2], r * std::sin(phi));
        EXPECT_FLOAT_EQ(star.brightness, brightness);
        EXPECT_FLOAT_EQ(star.size, size);
    }
}

TEST(SkyContent, PuffsContinueTheSameGeneratorAfterTheStars) {
    const SkyContent content = generateSkyContent();
    ASSERT_EQ(content.cloudPuffs.size(), 120u);
    Draws draws;
    // Four draws per star means the first puff reads output 3600.
    draws.skip(900 * 4);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Taking the square root of a uniform draw spreads puffs evenly over the disc of radius
        // 0.82. The (1 - r) terms raise and enlarge puffs near the centre: at r = 0 the height
        // falls in [0.095, 0.14).
        const float r = 0.82f * std::sqrt(draws.next());
        const float phi = twoPi * draws.next();
        const float height = 0.08f * (1.0f - r) + 0.015f + 0.045f * draws.next();
        const float size = 0.035f * (1.0f - r) + 0.12f + 0.11f * draws.next();
        const float shade = 0.82f + 0.18f * draws.next();
        const CloudPuff& puff = content.cloudPuffs[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(puff.offset[0], r * std::cos(phi));
        EXPECT_FLOAT_EQ(puff.offset[1], height);
        EXPECT_FLOAT_EQ(puff.offset[2], r * std::sin(phi));
        EXPECT_FLOAT_EQ(puff.size, size);
        EXPECT_FLOAT_EQ(puff.shade, shade);
    }
}

TEST(SkyContent, EveryStarLiesOnTheSphereAndEveryPuffInTheDome) {
    const SkyContent content = generateSkyContent();
    for (const Star& star : content.stars) {
        const float length =
            std::sqrt(star.position[0] * star.position[0] + star.position[1] * star.position[1] +
                      star.position[2] * star.position[2]);
        EXPECT_NEAR(length, 1.0f, 1e-5f);
        EXPECT_GE(star.brightness, 0.45f);
        EXPECT_LT(star.brightness, 1.0f);
        EXPECT_GE(star.size, 1.0f);
        EXPECT_LT(star.size, 3.2f);
    }
    for (const CloudPuff& puff : content.cloudPuffs) {
        // The 1e-6 margin absorbs rounding in r * cos and r * sin, which can push the horizontal
        // distance just past 0.82.
        EXPECT_LE(std::hypot(puff.offset[0], puff.offset[2]), 0.82f + 1e-6f);
        EXPECT_GE(puff.offset[1], 0.015f);
        // The upper bound is the r = 0 case with the largest draw: 0.08 + 0.015 + 0.045.
        EXPECT_LT(puff.offset[1], 0.08f + 0.015f + 0.045f);
        EXPECT_GE(puff.size, 0.12f);
        EXPECT_LT(puff.size, 0.035f + 0.12f + 0.11f);
        EXPECT_GE(puff.shade, 0.82f);
        EXPECT_LT(puff.shade, 1.0f);
    }
    // The same seed gives the same sky on every run.
    const SkyContent again = generateSkyContent();
    // A byte comparison demands bit-identical floats, which is stricter than the EXPECT_FLOAT_EQ
    // checks above.
    EXPECT_EQ(std::memcmp(again.stars.data(), content.stars.data(), sizeof(Star) * 900), 0);
    EXPECT_EQ(std::memcmp(again.cloudPuffs.data(), content.cloudPuffs.data(), sizeof(CloudPuff) * 120), 0);
}

} // namespace
