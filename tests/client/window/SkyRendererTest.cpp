#include "client/render/SkyRenderer.h"
#include "client/gl/GlErrorException.h"
#include "client/render/SkyEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Mossgrid::Client::computeSkyEnvironment;
using Mossgrid::Client::SkyEnvironment;
using Mossgrid::Client::SkyRenderer;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

using Rgb = std::array<int, 3>;

const glm::vec3 north(0.0f, 0.0f, -1.0f);
const glm::vec3 up(0.0f, 1.0f, 0.0f);

// The sky pass as the world pass runs it: the target cleared with the sky
// colour and depth 1, the restored pass state, then the sky, seen through a
// 90° perspective into a 64 × 64 target.
class SkyPass : public ::testing::Test {
protected:
    struct Frame {
        std::vector<std::uint8_t> background;
        std::vector<std::uint8_t> pixels;

        static Rgb pixel(const std::vector<std::uint8_t>& rgb, int column, int row) {
            const std::size_t i = (static_cast<std::size_t>(row) * 64 + column) * 3;
            return {rgb[i], rgb[i + 1], rgb[i + 2]};
        }
        Rgb at(int column, int row) const { return pixel(pixels, column, row); }
        Rgb backgroundAt(int column, int row) const { return pixel(background, column, row); }
    };

    // Pixels that differ by more than rounding in any channel.
    static int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int count = 0;
        for (std::size_t i = 0; i < a.size(); i += 3) {
            bool differs = false;
            for (std::size_t c = 0; c < 3; ++c) {
                differs = differs || std::abs(a[i + c] - b[i + c]) > 2;
            }
            count += differs ? 1 : 0;
        }
        return count;
    }

    Frame frame(const SkyEnvironment& env, const WeatherUpdate& weather, const glm::vec3& eye,
                const glm::vec3& direction, const glm::vec3& viewUp = up) {
        glClearColor(env.skyColor.r, env.skyColor.g, env.skyColor.b, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Frame result;
        result.background = target.readRgb();
        Mossgrid::Test::applyRestoredPassState();
        const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 1000.0f);
        const glm::mat4 view = glm::lookAt(eye, eye + direction, viewUp);
        renderer.draw(env, weather, projection, view, eye);
        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        result.pixels = target.readRgb();
        return result;
    }

    GlContext context{64, 64};
    OffscreenTarget target{64, 64};
    SkyRenderer renderer{Mossgrid::Test::shadersDirectory()};
};

TEST_F(SkyPass, StarsShowAtNightAndStayAtInfinity) {
    const glm::vec3 eye(0.0f, 64.0f, 0.0f);
    const SkyEnvironment night = computeSkyEnvironment(0.0f, 0.0f, {}, eye);
    const Frame here = frame(night, {}, eye, north);
    const int stars = differingPixels(here.pixels, here.background);
    EXPECT_GT(stars, 30);
    EXPECT_LT(stars, 64 * 64 / 4); // points, not a wash over the sky

    // Far away the same stars stand in the same places.
    const Frame there = frame(night, {}, glm::vec3(5000.0f, 90.0f, -3000.0f), north);
    EXPECT_EQ(differingPixels(there.pixels, here.pixels), 0);

    const SkyEnvironment noon = computeSkyEnvironment(0.5f, 0.0f, {}, eye);
    const Frame day = frame(noon, {}, eye, north);
    EXPECT_EQ(differingPixels(day.pixels, day.background), 0);
}

TEST_F(SkyPass, SunAndMoonShowWhereTheyStand) {
    // Looking straight up: the sun stands there at noon, the full moon at
    // midnight. Both sprites are wide: their discs reach 15 px from the
    // centre of the 64 px frame.
    const glm::vec3 eye(0.0f, 64.0f, 0.0f);
    const glm::vec3 zenith(0.0f, 1.0f, 0.0f);
    const Frame noon = frame(computeSkyEnvironment(0.5f, 0.5f, {}, eye), {}, eye, zenith, north);
    const Frame midnight = frame(computeSkyEnvironment(0.0f, 0.5f, {}, eye), {}, eye, zenith, north);
    for (const auto& [column, row] : {std::pair{32, 32}, {47, 32}, {32, 17}}) {
        const Rgb sun = noon.at(column, row);
        EXPECT_GT(sun[0], 200) << column << "," << row;
        EXPECT_GT(sun[1], 200) << column << "," << row;
        EXPECT_GT(sun[2], 180) << column << "," << row;
        const Rgb moon = midnight.at(column, row);
        const Rgb sky = midnight.backgroundAt(column, row);
        EXPECT_GT(moon[0], sky[0] + 100) << column << "," << row;
        EXPECT_GT(moon[2], sky[2] + 100) << column << "," << row;
    }
}

TEST_F(SkyPass, RainingCloudOverheadCoversTheSkyButNoDepth) {
    const glm::vec3 eye(10.0f, 40.0f, -20.0f);
    WeatherUpdate weather;
    CloudState cloud;
    cloud.cloudId = 5;
    cloud.x = 12.0f;
    cloud.z = -25.0f;
    cloud.radius = 60.0f;
    cloud.strength = 1.0f;
    cloud.rainIntensity = 1.0f;
    weather.clouds.push_back(cloud);
    const SkyEnvironment env = computeSkyEnvironment(0.5f, 0.0f, weather, eye);
    const glm::vec3 zenith(0.0f, 1.0f, 0.0f);

    const Frame clear = frame(env, {}, eye, zenith, north);
    const Frame cloudy = frame(env, weather, eye, zenith, north);
    // The noon sun shines through the gaps; the puffs cover most of the view.
    EXPECT_GT(differingPixels(cloudy.pixels, clear.pixels), 64 * 64 / 2);

    // Blocks drawn next must still pass the depth test everywhere.
    std::vector<float> depth(64 * 64, 0.0f);
    glReadPixels(0, 0, 64, 64, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (const float d : depth) {
        ASSERT_EQ(d, 1.0f);
    }

    // The same cloud beyond its radius plus 320 blocks is not drawn.
    const glm::vec3 far(cloud.x + 381.0f, eye.y, cloud.z);
    const Frame away = frame(env, weather, far, zenith, north);
    const Frame awayClear = frame(env, {}, far, zenith, north);
    EXPECT_EQ(differingPixels(away.pixels, awayClear.pixels), 0);
}

TEST(SkyRendererSetUp, MissingShadersFailConstruction) {
    GlContext context;
    Mossgrid::Test::TempDir empty;
    EXPECT_THROW(SkyRenderer renderer(empty.path()), Gl::GlErrorException);
}

} // namespace
