/*
 * Tests PlayerRenderer by drawing avatar poses into a 128 × 128 offscreen target over mid grey and
 * reading the pixels back. The PlayerPass fixture fixes the camera 14 units south of the origin,
 * along with a perspective and the noon sky lighting. frame() clears, applies the pass state the
 * world pass uses, draws, and checks for GL errors. The tests project world points with the same
 * matrix to find which pixels a figure may cover. They check the figure's coverage, the colours of
 * its parts, fog, empty input, and that GL state is left as found, plus a failed construction.
 */
#include "client/render/PlayerRenderer.h"
#include "client/gl/GlErrorException.h"
#include "client/render/SkyEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"
#include "tests/support/client/Screenshots.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Mossgrid::Client::AvatarPose;
using Mossgrid::Client::PlayerRenderer;
using Mossgrid::Client::SkyEnvironment;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

using Rgb = std::array<int, 3>;

constexpr int size = 128;
// Mid grey reads back as 0.5 × 255 + 0.5 = 128. isBackground allows ±2 per channel for rounding.
const glm::vec3 background(0.5f, 0.5f, 0.5f);

// A player standing still on the ground, facing +z (toward the camera of the
// fixture), in a blue shirt, green trousers and light skin, without emblem
// or accessory.
AvatarPose standingPlayer(const glm::vec3& position, float yaw = 90.0f) {
    AvatarPose pose;
    pose.playerId = 7;
    pose.position = position;
    pose.yaw = yaw;
    pose.flags = 1;
    pose.appearance.skinTone = 0;
    pose.appearance.shirtColor = 4;
    pose.appearance.pantsColor = 3;
    return pose;
}

// Fog is off by default, so frame() without it draws unfogged avatars.
struct Fog {
    bool enabled = false;
    float start = 0.0f;
    float end = 0.0f;
    glm::vec3 color{0.0f};
};

// The world pass as far as the avatars see it: the target cleared with depth
// 1, then the players drawn from 14 blocks south of the origin at eye level,
// looking north through a 60° perspective, lit by the noon sky.
class PlayerPass : public ::testing::Test {
protected:
    std::vector<std::uint8_t> frame(const std::vector<AvatarPose>& poses, const Fog& fog = {}) {
        glClearColor(background.r, background.g, background.b, 1.0f);
        // Clearing depth to 1 lets any avatar fragment within the far plane pass the depth test.
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Mossgrid::Test::applyRestoredPassState();
        renderer.draw(poses, projectionView, eye, fog.enabled, fog.start, fog.end, fog.color,
                      env.sunDirection, env.ambientLight, env.sunLight, env.verticalAmbientLight);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return target.readRgb();
    }

    // Rows are indexed as readRgb returns them. glm::project's y also grows upward, so pixelOf
    // results index this directly.
    static Rgb at(const std::vector<std::uint8_t>& rgb, int column, int row) {
        const std::size_t i = (static_cast<std::size_t>(row) * size + column) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    static bool isBackground(const Rgb& pixel) {
        const int grey = static_cast<int>(background.r * 255.0f + 0.5f);
        return std::abs(pixel[0] - grey) <= 2 && std::abs(pixel[1] - grey) <= 2 &&
               std::abs(pixel[2] - grey) <= 2;
    }

    // The pixel a world point lands on.
    glm::ivec2 pixelOf(const glm::vec3& world) const {
        // Uses an identity model matrix and a 128 × 128 viewport, with the window coordinates
        // truncated to whole pixels. Points off screen give values outside 0 to 127.
        const glm::vec3 window =
            glm::project(world, glm::mat4(1.0f), projectionView, glm::vec4(0.0f, 0.0f, size, size));
        return {static_cast<int>(window.x), static_cast<int>(window.y)};
    }

    GlContext context{size, size};
    OffscreenTarget target{size, size};
    PlayerRenderer renderer{Mossgrid::Test::shadersDirectory()};
    const glm::vec3 eye{0.0f, 0.0f, 14.0f};
    const glm::mat4 projectionView = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) *
                                     glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const SkyEnvironment env = Mossgrid::Client::computeSkyEnvironment(0.5f, 0.0f, {}, eye);
};

TEST_F(PlayerPass, AvatarCoversWhereItStandsAndNothingElse) {
    struct Case {
        const char* name;
        AvatarPose pose;
    };
    const std::vector<Case> cases = {
        {"facing", standingPlayer(glm::vec3(0.0f))},
        {"side", standingPlayer(glm::vec3(-5.0f, 1.0f, -4.0f), 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pixels = frame({c.pose});
        Mossgrid::Test::saveScreenshotIfAsked(target, std::string("player-") + c.name);

        // The window rectangle of a box a little larger than the figure
        // (arms reach 1.84 from the centre, the soles 5 below it).
        glm::ivec2 low(size, size);
        glm::ivec2 high(-1, -1);
        // Projects the eight corners of the enlarged box and widens the bounds by a pixel on each
        // side to allow for truncation.
        for (const float dx : {-2.2f, 2.2f}) {
            for (const float dy : {-5.3f, 5.6f}) {
                for (const float dz : {-2.2f, 2.2f}) {
                    const glm::ivec2 p = pixelOf(c.pose.position + glm::vec3(dx, dy, dz));
                    low = glm::min(low, p - 1);
                    high = glm::max(high, p + 1);
                }
            }
        }
        int inside = 0;
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                if (isBackground(at(pixels, column, row))) {
                    continue;
                }
                const bool within = column >= low.x && column <= high.x && row >= low.y && row <= high.y;
                // ASSERT ends the whole test at the first stray pixel, so the remaining case is
                // not run.
                ASSERT_TRUE(within) << "avatar pixel at " << column << "," << row;
                ++inside;
            }
        }
        // Coverage must exceed a sixth of the box area. For example, a 20 × 40 px box (800 px)
        // needs more than 133 avatar pixels.
        const int area = (high.x - low.x + 1) * (high.y - low.y + 1);
        EXPECT_GT(inside, area / 6);
        EXPECT_FALSE(isBackground(at(pixels, pixelOf(c.pose.position).x, pixelOf(c.pose.position).y)));
    }
}

TEST_F(PlayerPass, EachPieceShowsItsColour) {
    const AvatarPose pose = standingPlayer(glm::vec3(0.0f));
    const std::vector<std::uint8_t> pixels = frame({pose});
    // The fronts of the torso (blue shirt), the left leg (green trousers) and
    // the head between the eyes (light skin), all facing the camera.
    const glm::ivec2 torso = pixelOf(glm::vec3(0.0f, 1.0f, 0.6f));
    const glm::ivec2 leg = pixelOf(glm::vec3(-0.55f, -3.0f, 0.48f));
    const glm::ivec2 head = pixelOf(glm::vec3(0.0f, 4.5f, 1.0f));
    const Rgb shirt = at(pixels, torso.x, torso.y);
    const Rgb trousers = at(pixels, leg.x, leg.y);
    const Rgb skin = at(pixels, head.x, head.y);
    // Lighting shifts the exact values, so each part is judged by which channel dominates rather
    // than by an exact colour.
    EXPECT_GT(shirt[2], shirt[0] + 60) << shirt[0] << " " << shirt[1] << " " << shirt[2];
    EXPECT_GT(shirt[2], shirt[1] + 30);
    EXPECT_GT(trousers[1], trousers[0] + 40) << trousers[0] << " " << trousers[1] << " " << trousers[2];
    EXPECT_GT(trousers[1], trousers[2] + 40);
    EXPECT_GT(skin[0], skin[2] + 30) << skin[0] << " " << skin[1] << " " << skin[2];
    EXPECT_GT(skin[0], 120);
}

TEST_F(PlayerPass, FogTurnsDistantAvatarsIntoFogColour) {
    // The fog starts at 0 and ends at 1, while the avatar is about 14 units away. Every avatar
    // pixel must therefore be pure fog magenta, which no grey background pixel matches.
    const Fog fog{true, 0.0f, 1.0f, glm::vec3(1.0f, 0.0f, 1.0f)};
    const std::vector<std::uint8_t> pixels = frame({standingPlayer(glm::vec3(0.0f))}, fog);
    int fogged = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const Rgb pixel{pixels[i], pixels[i + 1], pixels[i + 2]};
        if (!isBackground(pixel)) {
            EXPECT_EQ(pixel, (Rgb{255, 0, 255}));
            ++fogged;
        }
    }
    EXPECT_GT(fogged, 100);
}

TEST_F(PlayerPass, NoPlayersDrawNothing) {
    const std::vector<std::uint8_t> pixels = frame({});
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        ASSERT_TRUE(isBackground({pixels[i], pixels[i + 1], pixels[i + 2]}));
    }
    // An empty pose list also leaves the renderer's instance list empty.
    EXPECT_TRUE(renderer.instances().empty());
}

TEST_F(PlayerPass, LeavesBlendingAndDepthAsFound) {
    // As the world pass has them for opaque blocks, and a state no pass
    // leaves behind: the avatars keep both.
    const std::vector<AvatarPose> poses = {standingPlayer(glm::vec3(0.0f)),
                                           standingPlayer(glm::vec3(3.0f, 0.0f, -2.0f))};
    frame(poses);
    EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());

    // These blend and depth settings are ones no pass leaves behind. draw is called directly so
    // that applyRestoredPassState does not replace them.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    renderer.draw(poses, projectionView, eye, false, 0.0f, 0.0f, glm::vec3(0.0f), env.sunDirection,
                  env.ambientLight, env.sunLight, env.verticalAmbientLight);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_FALSE(depthWrites);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint vertexArray = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // The renderer must also leave no vertex array bound.
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(renderer.instances().size(), 22u); // eleven boxes each: short hair, two eyes
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PlayerRendererSetUp, MissingShadersFailConstruction) {
    GlContext context;
    Mossgrid::Test::TempDir empty;
    // An empty temporary directory has no shader files, so construction throws GlErrorException.
    EXPECT_THROW(PlayerRenderer renderer(empty.path()), Gl::GlErrorException);
}

} // namespace
