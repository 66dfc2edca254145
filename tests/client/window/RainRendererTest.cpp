/*
 * Checks that RainRenderer draws thin rain streaks from a raining cloud into a 128 × 128 offscreen
 * target without touching depth. It also checks that nothing shows when no cloud rains, when the
 * cloud is far away, when depth hides the rain or when visibility is zero, that the rain stops
 * when the cloud goes, and that missing shaders make construction throw. The RainPass fixture owns
 * the GL context, target, flat world and a fixed camera. run() replays the same weather through
 * one renderer for many frames and returns the colour and depth of the last frame. A pixel counts
 * as rain when it differs from the clear colour by more than rounding.
 */
#include "client/render/RainRenderer.h"
#include "client/gl/GlErrorException.h"
#include "tests/support/SmallWorld.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"
#include "tests/support/client/Screenshots.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Mossgrid::Client::RainRenderer;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

// Serves as both the target's width and height and the row stride in isRain, so the read-back must
// be exactly size × size RGB pixels.
constexpr int size = 128;
constexpr int frameCount = 80; // 4 s at the longest frame time: the first drops reach the ground

// Wind and strength are fixed, so the cases differ only in the cloud's position, radius and rain
// intensity.
WeatherUpdate weatherWith(float x, float z, float radius, float rainIntensity) {
    WeatherUpdate weather;
    weather.windX = 3.0f;
    CloudState cloud;
    cloud.cloudId = 1;
    cloud.x = x;
    cloud.z = z;
    cloud.radius = radius;
    cloud.strength = 1.0f;
    cloud.rainIntensity = rainIntensity;
    weather.clouds.push_back(cloud);
    return weather;
}

// Rain over the small flat world, seen from 8 blocks above its floor looking
// north through a 90° perspective into a dark frame.
class RainPass : public ::testing::Test {
protected:
    struct Picture {
        std::vector<std::uint8_t> pixels;
        std::vector<float> depth;
    };

    // Runs the rain for frameCount frames of 0.05 s, each cleared to the
    // background and `clearDepth`, and returns the last one.
    Picture run(RainRenderer& renderer, const WeatherUpdate& weather, float clearDepth = 1.0f,
                float visibility = 1.0f) {
        // Each frame is cleared, so the picture shows only the last frame's drops, while the
        // renderer's drop pool carries over from frame to frame.
        for (int i = 0; i < frameCount; ++i) {
            glClearColor(0.05f, 0.05f, 0.1f, 1.0f);
            glClearDepth(clearDepth);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The state is reset before every draw and checked after it, so a draw that leaves GL
            // state changed fails on the first frame it does so.
            Mossgrid::Test::applyRestoredPassState();
            renderer.draw(weather, *world, projectionView, eye, 0.05, false, 0.0f, 0.0f, glm::vec3(0.0f),
                          visibility);
            EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        }
        // GL error flags stay set until queried, so one check after the loop still catches an
        // error raised in any frame.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        Picture picture;
        picture.pixels = target.readRgb();
        picture.depth.resize(static_cast<std::size_t>(size) * size);
        // Depth comes back as floats in window depth, 0 to 1, one per pixel, into a buffer already
        // sized for it.
        glReadPixels(0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, picture.depth.data());
        return picture;
    }

    static bool isRain(const std::vector<std::uint8_t>& pixels, int column, int row) {
        // Three bytes per pixel in rows of size pixels: row 5, column 2 is at (5 × 128 + 2) × 3 =
        // 1926.
        const std::size_t i = (static_cast<std::size_t>(row) * size + column) * 3;
        // The background is (13, 13, 26).
        return std::abs(pixels[i] - 13) > 2 || std::abs(pixels[i + 1] - 13) > 2 ||
               std::abs(pixels[i + 2] - 26) > 2;
    }

    static int rainPixels(const std::vector<std::uint8_t>& pixels) {
        int count = 0;
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                count += isRain(pixels, column, row) ? 1 : 0;
            }
        }
        return count;
    }

    // The longest run of rain pixels down one column.
    static int longestStreak(const std::vector<std::uint8_t>& pixels) {
        int longest = 0;
        for (int column = 0; column < size; ++column) {
            int run = 0;
            for (int row = 0; row < size; ++row) {
                // Any non-rain pixel resets the run, so only unbroken vertical runs count.
                run = isRain(pixels, column, row) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }

    GlContext context{size, size};
    OffscreenTarget target{size, size};
    std::unique_ptr<Mossgrid::World> world = Mossgrid::Test::makeFlatWorld();
    const glm::vec3 eye{0.0f, 8.0f, 0.0f};
    const glm::mat4 projectionView =
        glm::perspective(glm::radians(90.0f), 1.0f, 0.01f, 1000.0f) *
        glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
};

TEST_F(RainPass, RainingCloudOverheadDrawsStreaksWithoutWritingDepth) {
    RainRenderer renderer(Mossgrid::Test::shadersDirectory());
    const Picture picture = run(renderer, weatherWith(10.0f, -5.0f, 120.0f, 1.0f));
    Mossgrid::Test::saveScreenshotIfAsked(target, "rain");

    // The upper bound is 128 × 128 / 3 = 5461 pixels.
    EXPECT_GT(rainPixels(picture.pixels), 100);
    EXPECT_LT(rainPixels(picture.pixels), size * size / 3); // thin streaks, not a curtain
    EXPECT_GE(longestStreak(picture.pixels), 6);
    for (const float d : picture.depth) {
        // Every pixel keeps the cleared depth of 1, so no drop wrote depth.
        ASSERT_EQ(d, 1.0f);
    }
}

TEST_F(RainPass, NoRainWhereNoCloudRainsOrNothingShows) {
    struct Case {
        const char* name;
        WeatherUpdate weather;
        float clearDepth;
        float visibility;
        bool dropsAlive;
    };
    // dropsAlive separates rain that is simulated but hidden (the last two cases) from rain that
    // is never spawned.
    const std::vector<Case> cases = {
        {"no clouds", {}, 1.0f, 1.0f, false},
        {"dry cloud overhead", weatherWith(0.0f, 0.0f, 120.0f, 0.0f), 1.0f, 1.0f, false},
        {"cloud out of reach", weatherWith(200.0f, 0.0f, 120.0f, 1.0f), 1.0f, 1.0f, false},
        // Blocks drawn before the rain hide it; under water it fades out.
        {"behind blocks", weatherWith(0.0f, 0.0f, 120.0f, 1.0f), 0.0f, 1.0f, true},
        {"under water", weatherWith(0.0f, 0.0f, 120.0f, 1.0f), 1.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer for each case keeps drops from one case out of the next.
        RainRenderer renderer(Mossgrid::Test::shadersDirectory());
        const Picture picture = run(renderer, c.weather, c.clearDepth, c.visibility);
        EXPECT_EQ(rainPixels(picture.pixels), 0);
        const auto& drops = renderer.pool().drops();
        EXPECT_EQ(std::any_of(drops.begin(), drops.end(), [](const auto& drop) { return drop.alive; }),
                  c.dropsAlive);
    }
}

TEST_F(RainPass, RainStopsWhenTheCloudGoes) {
    RainRenderer renderer(Mossgrid::Test::shadersDirectory());
    run(renderer, weatherWith(0.0f, 0.0f, 120.0f, 0.5f));
    // Precondition for the second run: the first run must have left instances in the pool.
    ASSERT_FALSE(renderer.pool().instances().empty());
    const Picture picture = run(renderer, {});
    EXPECT_EQ(rainPixels(picture.pixels), 0);
    EXPECT_TRUE(renderer.pool().instances().empty());
}

TEST(RainRendererSetUp, MissingShadersFailConstruction) {
    GlContext context;
    Mossgrid::Test::TempDir empty;
    // The temporary directory is empty, so the shader files cannot be loaded and the constructor
    // throws.
    EXPECT_THROW(RainRenderer renderer(empty.path()), Gl::GlErrorException);
}

} // namespace
