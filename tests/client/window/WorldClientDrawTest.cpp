// Whole client frames of an offline game, drawn by the world object in the
// test process and read back from its window: the sky, the world, another
// player, rain, and the fade under water with its tint and sound.

#include "client/agent/BackBufferCapture.h"
#include "client/audio/SoundSlot.h"
#include "client/play/Raycast.h"
#include "client/play/RemotePlayer.h"
#include "client/render/VoxelView.h"
#include "client/worldClient/WorldClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/ClientProcess.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Screenshots.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::ClientToml;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

using Pixel = std::array<int, 3>;

// The looks used below: north (-z) level, and north steeply down.
constexpr float north = -90.0f;
constexpr float level = 0.0f;
constexpr float down = -70.0f;

Pixel pixel(const FrameImage& frame, int column, int row) {
    const std::size_t i = (static_cast<std::size_t>(row) * frame.width + column) * 3;
    return {frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2]};
}

bool isGreen(const Pixel& p) {
    return p[1] > p[0] + 20 && p[1] > p[2] + 20;
}

int maxChannelDifference(const Pixel& a, const Pixel& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) {
        d = std::max(d, std::abs(a[i] - b[i]));
    }
    return d;
}

// The client of an offline game on the small flat world of ClientToml: a
// grass floor at y = 0 (its top at 0.5) over x and z from -32 to 31, noon,
// no weather. It lives in a temporary directory, which is also the working
// directory (Dear ImGui writes its imgui.ini there).
class WorldClientDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    WorldClientDrawTest() : toml(dir.path()), previousDirectory(fs::current_path()) {
        fs::current_path(dir.path());
    }
    ~WorldClientDrawTest() override {
        client.reset();
        fs::current_path(previousDirectory);
    }

    // Builds the client and enters the game; false when it did not start.
    bool startOfflineGame() {
        client = std::make_unique<WorldClient>(toml.write().string(), false);
        client->startWorldThread();
        // Generous: on a loaded machine the first frames of a game take long.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!client->inGame) {
            if (std::chrono::steady_clock::now() > end || !client->frame()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Nothing but the world in the pictures.
        client->targetInfo->visible = false;
        return true;
    }

    void placeCamera(const Gl::Point& eye, float yaw, float pitch) {
        client->cameraPosition = eye;
        client->cameraLook.setAngles(yaw, pitch);
    }

    // Everything of one frame before the buffer swap, `delta` seconds after
    // the last, read back from the window.
    FrameImage drawFrame(double delta = 0.0) {
        client->frameDelta = delta;
        client->renderFrame();
        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return readBackBuffer(client->window);
    }

    // The pixel showing the world point in a frame drawn from the current
    // camera.
    Pixel at(const FrameImage& frame, const Gl::Point& point) {
        VoxelCameraInput camera;
        camera.position = client->cameraPosition;
        camera.front = client->cameraFront();
        camera.up = client->cameraUp;
        camera.fovDegrees = client->fov;
        camera.aspectRatio = client->projectionAspectRatio();
        std::lock_guard lock(client->guardedWorld.mutex);
        const std::optional<VoxelFrameView> view =
            voxelFrameView(*client->guardedWorld.world, camera, client->cameraPosition);
        EXPECT_TRUE(view);
        const glm::vec4 clip = view->projectionView * glm::vec4(point.x, point.y, point.z, 1.0f);
        const int column =
            static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(frame.width));
        const int row = static_cast<int>((clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(frame.height));
        EXPECT_TRUE(clip.w > 0.0f && column >= 0 && column < frame.width && row >= 0 && row < frame.height)
            << point << " is off screen";
        return pixel(frame, std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    }

    // Writes blocks into the game's world as an edit does (meshes dropped,
    // sound played).
    void setBlocks(const BlockPos& from, const BlockPos& to, BlockType type, std::uint8_t quantity) {
        std::lock_guard lock(client->guardedWorld.mutex);
        for (std::int32_t x = from.x; x <= to.x; ++x) {
            for (std::int32_t y = from.y; y <= to.y; ++y) {
                for (std::int32_t z = from.z; z <= to.z; ++z) {
                    BlockData block(BlockPos(x, y, z), type);
                    block.setQuantity(quantity);
                    client->applyBlockUpdate(*client->guardedWorld.world, block.position, block);
                }
            }
        }
    }

    TempDir dir;
    ClientToml toml;
    std::unique_ptr<WorldClient> client;

private:
    fs::path previousDirectory;
};

TEST_F(WorldClientDrawTest, TheWorldIsDrawnUnderTheNoonSky) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;

    // Level from 6 blocks up: the upper half of the picture is open sky, which
    // at noon without clouds is the clear colour of the frame.
    placeCamera({0.0f, 6.0f, 0.0f}, north, level);
    const std::uint64_t passes = c.voxelRenderer->frameCounter();
    const FrameImage ahead = drawFrame();
    Mossgrid::Test::saveScreenshotIfAsked(ahead, "client-noon");
    for (const int column : {5, ahead.width / 2, ahead.width - 5}) {
        const Pixel sky = pixel(ahead, column, ahead.height - 5);
        EXPECT_LE(maxChannelDifference(sky, {0, 148, 255}), 3) << sky[0] << "," << sky[1] << "," << sky[2];
    }
    EXPECT_TRUE(isGreen(at(ahead, {0.0f, 0.5f, -20.0f})));
    EXPECT_EQ(c.voxelRenderer->frameCounter(), passes + 1) << "one world pass per in-game frame";
    EXPECT_GT(c.meshCache->size(), 0u);

    // Steeply down: grass everywhere below the eye.
    placeCamera({0.0f, 8.0f, 0.0f}, north, down);
    const FrameImage below = drawFrame();
    Mossgrid::Test::saveScreenshotIfAsked(below, "client-grass");
    for (const Gl::Point& p :
         {Gl::Point{0.0f, 0.5f, -3.0f}, Gl::Point{-4.0f, 0.5f, -2.0f}, Gl::Point{3.0f, 0.5f, -5.0f}}) {
        const Pixel ground = at(below, p);
        EXPECT_TRUE(isGreen(ground)) << p << ": " << ground[0] << "," << ground[1] << "," << ground[2];
    }
}

TEST_F(WorldClientDrawTest, TheWorldCommandsLeaveNoMeshOfTheWorldTheyRewrote) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    placeCamera({0.0f, 8.0f, 0.0f}, north, down);
    const Gl::Point spot{0.0f, 0.5f, -3.0f};
    setBlocks({-1, 0, -4}, {1, 0, -2}, BlockType::Rock, 0);
    EXPECT_FALSE(isGreen(at(drawFrame(), spot)));

    // The generator lays its grass over the rock in place.
    c.commandShell->execute("world.generators.flatGrass");
    EXPECT_TRUE(isGreen(at(drawFrame(), spot)));

    EXPECT_GT(c.meshCache->size(), 0u);
    c.commandShell->execute("world.clear");
    EXPECT_EQ(c.meshCache->size(), 0u);
}

TEST_F(WorldClientDrawTest, ANonFiniteCameraShowsOnlyTheSky) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    const std::uint64_t passes = c.voxelRenderer->frameCounter();
    placeCamera({std::numeric_limits<float>::quiet_NaN(), 6.0f, 0.0f}, north, down);
    const FrameImage frame = drawFrame(0.1);
    EXPECT_EQ(c.voxelRenderer->frameCounter(), passes);
    EXPECT_EQ(c.underwaterFactor, 0.0f);
    for (const auto& [column, row] :
         {std::pair{5, 5}, {frame.width / 3, frame.height / 3}, {5, frame.height - 5}}) {
        EXPECT_LE(maxChannelDifference(pixel(frame, column, row), {0, 148, 255}), 3);
    }
}

TEST_F(WorldClientDrawTest, TheBuildPreviewShowsTheBrushOnlyInBuildMode) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    placeCamera({0.0f, 8.0f, 0.0f}, north, down);
    RaycastResult target;
    {
        std::lock_guard lock(c.guardedWorld.mutex);
        target =
            raycastBlocks(*c.guardedWorld.world, c.cameraPosition, c.cameraFront(), buildReach, buildRayStep);
    }
    ASSERT_TRUE(target.hit);
    ASSERT_EQ(target.normal, BlockPos(0, 1, 0)) << "on top of the floor";
    c.blockMenu->selectedType = BlockType::Water;
    const FrameImage plain = drawFrame();
    const auto previewed = [&](bool buildMode, const RaycastResult& at) {
        drawFrame();
        c.blockEditMode = buildMode;
        c.drawBuildPreview(at);
        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        return readBackBuffer(c.window);
    };

    EXPECT_EQ(previewed(false, target).rgb, plain.rgb);
    EXPECT_EQ(previewed(true, RaycastResult{}).rgb, plain.rgb);
    const FrameImage shown = previewed(true, target);
    Mossgrid::Test::saveScreenshotIfAsked(shown, "client-build-preview");
    const Gl::Point cellTop{static_cast<float>(target.placeBlock.x),
                            static_cast<float>(target.placeBlock.y) + 0.5f,
                            static_cast<float>(target.placeBlock.z)};
    const Pixel before = at(plain, cellTop);
    const Pixel after = at(shown, cellTop);
    EXPECT_GT(after[2], before[2] + 40) << "the chosen water's blue";
    EXPECT_GT(after[1], 30) << "over the grass, which still shows";
    const Gl::Point aside{cellTop.x + 4.0f, 0.5f, cellTop.z};
    EXPECT_EQ(at(shown, aside), at(plain, aside));
}

TEST_F(WorldClientDrawTest, ARemotePlayerIsDrawnWhereItStands) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    placeCamera({0.0f, 6.0f, 0.0f}, north, level);
    // The centre of its 2 x 10 x 2 box, feet on the grass; below the horizon
    // but in front of the sky beyond the world's edge.
    const Gl::Point standing{0.0f, 5.5f, -20.0f};
    const FrameImage before = drawFrame();

    Net::ObjectUpdate update;
    update.objectId = 2;
    update.x = standing.x;
    update.y = standing.y;
    update.z = standing.z;
    update.yaw = 90.0f;
    update.flags = Net::ObjectUpdateFlags::OnSurface;
    RemotePlayer other;
    ASSERT_TRUE(addRemotePlayerSample(other, glfwGetTime(), update));
    c.remotePlayers.emplace(2u, other);
    const FrameImage after = drawFrame();
    Mossgrid::Test::saveScreenshotIfAsked(after, "client-avatar");

    EXPECT_FALSE(c.playerRenderer->instances().empty());
    EXPECT_LE(maxChannelDifference(at(before, standing), {0, 148, 255}), 3) << "sky behind it";
    EXPECT_GT(maxChannelDifference(at(after, standing), {0, 148, 255}), 40);
    int changed = 0;
    for (int row = 0; row < after.height; ++row) {
        for (int column = 0; column < after.width; ++column) {
            changed += pixel(after, column, row) != pixel(before, column, row) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 200) << "a figure, not a speck";
    EXPECT_LT(changed, after.width * after.height / 3);
}

// The longest run of changed pixels down one column between two frames.
int longestChangedRun(const FrameImage& a, const FrameImage& b) {
    int longest = 0;
    for (int column = 0; column < a.width; ++column) {
        int run = 0;
        for (int row = 0; row < a.height; ++row) {
            run = pixel(a, column, row) != pixel(b, column, row) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST_F(WorldClientDrawTest, RainFallsUnderARainingCloudOnly) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    // Looking up: the drops come from 32 to 96 blocks above the camera.
    placeCamera({0.0f, 6.0f, 0.0f}, north, 45.0f);
    Net::CloudState cloud;
    cloud.cloudId = 1;
    cloud.radius = 120.0f;
    cloud.strength = 1.0f;

    // The sky and its clouds stand still from frame to frame; only rain moves.
    for (const float rain : {0.0f, 1.0f}) {
        SCOPED_TRACE(rain);
        cloud.rainIntensity = rain;
        c.weather.clouds = {cloud};
        for (int i = 0; i < 30; ++i) {
            drawFrame(0.05);
        }
        const FrameImage first = drawFrame(0.05);
        const FrameImage second = drawFrame(0.05);
        const auto& drops = c.rainRenderer->pool().drops();
        const bool falling = std::any_of(drops.begin(), drops.end(), [](const auto& d) { return d.alive; });
        if (rain == 0.0f) {
            EXPECT_FALSE(falling);
            EXPECT_EQ(first.rgb, second.rgb);
        } else {
            Mossgrid::Test::saveScreenshotIfAsked(second, "client-rain");
            EXPECT_TRUE(falling);
            EXPECT_GE(longestChangedRun(first, second), 4) << "streaks";
        }
    }
}

TEST_F(WorldClientDrawTest, UnderWaterTheFrameFadesToTheTintAndTheSoundFollows) {
    toml.audioEnabled = true;
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;
    ASSERT_TRUE(c.audio->isEnabled()) << "OpenAL's null driver";

    // A pool five blocks deep around the eye; placing plays block sounds.
    setBlocks({-3, 1, -3}, {3, 5, 3}, BlockType::Water, 255);
    placeCamera({0.0f, 8.0f, 0.0f}, north, level);
    const FrameImage above = drawFrame(0.1);
    EXPECT_EQ(c.underwaterFactor, 0.0f);
    EXPECT_EQ(c.audio->sourceStatus(SoundSlot::Underwater).gain, 0.0f);

    placeCamera({0.0f, 3.0f, 0.0f}, north, level);
    for (const float expected : {0.2857f, 0.5714f, 0.8571f, 1.0f, 1.0f}) {
        drawFrame(0.1);
        EXPECT_NEAR(c.underwaterFactor, expected, 1e-4f);
    }
    const AudioEngine::SourceStatus underwater = c.audio->sourceStatus(SoundSlot::Underwater);
    EXPECT_GT(underwater.gain, 0.1f);
    EXPECT_TRUE(underwater.playing);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    // The whole frame: the world pass as renderFrame draws it, then the
    // frame itself, which lays the tint over it at 6 %.
    const SkyEnvironment env = c.computeEnvironment();
    glClearColor(env.skyColor.r, env.skyColor.g, env.skyColor.b, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    {
        std::lock_guard lock(c.guardedWorld.mutex);
        c.drawVoxels(*c.guardedWorld.world, env);
    }
    const FrameImage world = readBackBuffer(c.window);
    const FrameImage tinted = drawFrame(0.0);
    Mossgrid::Test::saveScreenshotIfAsked(tinted, "client-underwater");
    const std::array<float, 3> tint = {0.025f, 0.26f, 0.34f};
    int worst = 0;
    for (int row = 0; row < tinted.height; ++row) {
        for (int column = 0; column < tinted.width; ++column) {
            if (std::abs(column - tinted.width / 2) < 4 && std::abs(row - tinted.height / 2) < 4) {
                continue; // the crosshair
            }
            const Pixel under = pixel(world, column, row);
            const Pixel over = pixel(tinted, column, row);
            for (int i = 0; i < 3; ++i) {
                const float expected = static_cast<float>(under[i]) * 0.94f + tint[i] * 255.0f * 0.06f;
                worst = std::max(worst, static_cast<int>(std::lround(std::abs(over[i] - expected))));
            }
        }
    }
    EXPECT_LE(worst, 1);
    // Dark blue-green where the floor was green above water.
    const Pixel floorAbove = pixel(above, above.width / 2, above.height / 8);
    const Pixel floorUnder = pixel(tinted, tinted.width / 2, tinted.height / 8);
    EXPECT_TRUE(isGreen(floorAbove));
    EXPECT_LT(floorUnder[0] + floorUnder[1] + floorUnder[2], floorAbove[0] + floorAbove[1] + floorAbove[2]);
    EXPECT_GT(floorUnder[2], floorUnder[0] + 20);

    // Out again: the same fade back.
    placeCamera({0.0f, 8.0f, 0.0f}, north, level);
    drawFrame(0.1);
    EXPECT_NEAR(c.underwaterFactor, 0.7143f, 1e-4f);
}

} // namespace
