// The world object's input callbacks in an offline game, called as the
// window system calls them: what each binding does to the windows, the brush,
// the cursor, the camera, the player controller and the world.

#include "client/agent/BackBufferCapture.h"
#include "client/worldClient/WorldClient.h"
#include "net/WorldMessages.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/AgentPeer.h"
#include "tests/support/client/ClientProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::ClientToml;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An offline game of a small flat world, started as agent mode starts it; the
// player stands on the grass with the eye at y 10.5.
class WorldClientInputTest : public ::testing::Test {
protected:
    WorldClientInputTest() : toml(dir.path()), previousDirectory(fs::current_path()) {
        fs::current_path(dir.path());
        toml.agentPort = Mossgrid::Test::pickFreePort();
        toml.screenshotIntervalMs = 0;
        toml.spawnY = 8.0;
        toml.captureCursor = true;
        client = std::make_unique<WorldClient>(toml.write().string(), true);
        client->startWorldThread();
        standing = runFramesUntil([this] {
            if (!client->inGame) {
                return false;
            }
            std::lock_guard lock(client->guardedWorld.mutex);
            return client->localPlayer->onSurface;
        });
    }
    ~WorldClientInputTest() override {
        client.reset();
        fs::current_path(previousDirectory);
    }

    // Generous: on a loaded machine the first frames of a game take long.
    bool runFramesUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (Clock::now() > end || !client->frame()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void key(int code, int action = GLFW_PRESS, int mods = 0) {
        keyCallback(client->window, code, 0, action, mods);
        ASSERT_FALSE(client->callbackError);
    }
    void click(int button) {
        mouseButtonCallback(client->window, button, GLFW_PRESS, 0);
        mouseButtonCallback(client->window, button, GLFW_RELEASE, 0);
        ASSERT_FALSE(client->callbackError);
    }

    BlockType blockAt(const BlockPos& position) {
        std::lock_guard lock(client->guardedWorld.mutex);
        return client->guardedWorld.world->getBlock(position).type();
    }

    TempDir dir;
    ClientToml toml;
    std::unique_ptr<WorldClient> client;
    bool standing = false;

private:
    fs::path previousDirectory;
};

TEST_F(WorldClientInputTest, KeysActOnTheWindowsTheBrushAndTheConsole) {
    ASSERT_TRUE(standing);
    WorldClient& c = *client;
    EXPECT_TRUE(c.cursorCaptured); // [window] capture_cursor on entering the game

    key(GLFW_KEY_B);
    EXPECT_TRUE(c.blockEditMode);
    key(GLFW_KEY_O);
    key(GLFW_KEY_V);
    key(GLFW_KEY_RIGHT_BRACKET);
    key(GLFW_KEY_RIGHT_BRACKET, GLFW_REPEAT); // repeats reach only the player controller
    key(GLFW_KEY_RIGHT_BRACKET);
    key(GLFW_KEY_LEFT_BRACKET);
    EXPECT_EQ(c.brush.orientation, BrushOrientation::VerticalXY);
    EXPECT_EQ(c.brush.shape, BrushShape::Cube);
    EXPECT_EQ(c.brush.radius, 1);
    key(GLFW_KEY_F1);
    key(GLFW_KEY_F3);
    EXPECT_TRUE(c.help->visible);
    EXPECT_TRUE(c.debugInfo->visible);
    key(GLFW_KEY_R);
    EXPECT_EQ(c.console->getLines().back(), "Refilling requires a survival server");

    // The block menu takes every key but the ones that close it.
    key(GLFW_KEY_F2);
    EXPECT_TRUE(c.blockMenu->visible);
    EXPECT_FALSE(c.cursorCaptured);
    key(GLFW_KEY_B);
    click(GLFW_MOUSE_BUTTON_LEFT);
    EXPECT_TRUE(c.blockEditMode);
    EXPECT_FALSE(c.cursorCaptured);
    key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(c.blockMenu->visible);
    EXPECT_TRUE(c.cursorCaptured);

    // W reaches the player controller; Enter opens the console and clears the movement.
    key(GLFW_KEY_W);
    EXPECT_EQ(c.playerController->flags() & Net::MovementFlags::Forward, Net::MovementFlags::Forward);
    key(GLFW_KEY_ENTER);
    EXPECT_TRUE(c.console->visible);
    EXPECT_EQ(c.playerController->flags() & Net::MovementFlags::Forward, 0u);
    key(GLFW_KEY_B); // typed into the console
    EXPECT_TRUE(c.blockEditMode);
    key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(c.console->visible);
    key(GLFW_KEY_T);
    EXPECT_FALSE(c.console->visible);
    key(GLFW_KEY_T, GLFW_RELEASE);
    EXPECT_TRUE(c.console->visible);
    key(GLFW_KEY_GRAVE_ACCENT);
    EXPECT_FALSE(c.console->visible);

    // Esc opens the start screen's settings and releases the cursor; Esc again returns.
    key(GLFW_KEY_ESCAPE);
    EXPECT_TRUE(c.startup->visible);
    EXPECT_FALSE(c.cursorCaptured);
    key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(c.startup->visible);
    EXPECT_TRUE(c.cursorCaptured);

    key(GLFW_KEY_Q);
    EXPECT_FALSE(glfwWindowShouldClose(c.window));
    key(GLFW_KEY_Q, GLFW_PRESS, GLFW_MOD_CONTROL);
    EXPECT_TRUE(glfwWindowShouldClose(c.window));
}

TEST_F(WorldClientInputTest, AChoiceInTheBlockMenuGivesTheCursorBackAsConfigured) {
    ASSERT_TRUE(standing);
    WorldClient& c = *client;
    key(GLFW_KEY_F2);
    ASSERT_TRUE(c.blockMenu->visible);
    EXPECT_FALSE(c.cursorCaptured);
    // The menu stores the choice and hides itself before it calls back.
    c.blockMenu->visible = false;
    c.blockMenu->onSelect(BlockType::Water);
    EXPECT_TRUE(c.cursorCaptured);
    EXPECT_TRUE(c.cursorResetPending());
    EXPECT_EQ(glfwGetInputMode(c.window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);

    // Without capture_cursor the cursor stays free and a held key stops moving the player.
    c.config.window.captureCursor = false;
    key(GLFW_KEY_W);
    ASSERT_NE(c.playerController->flags() & Net::MovementFlags::Forward, 0u);
    c.blockMenu->onSelect(BlockType::Rock);
    EXPECT_FALSE(c.cursorCaptured);
    EXPECT_EQ(c.playerController->flags() & Net::MovementFlags::Forward, 0u);
    EXPECT_EQ(glfwGetInputMode(c.window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(WorldClientInputTest, TheMouseLooksZoomsAndBuildsAndTheWorldFollows) {
    ASSERT_TRUE(standing);
    WorldClient& c = *client;

    // The first event after a capture only records the position.
    c.setCursorCaptured(true);
    cursorPosCallback(c.window, 100.0, 100.0);
    EXPECT_FLOAT_EQ(c.cameraYaw(), -90.0f);
    cursorPosCallback(c.window, 550.0, -200.0); // 90 degrees right, 60 up
    EXPECT_FLOAT_EQ(c.cameraYaw(), 0.0f);
    EXPECT_FLOAT_EQ(c.cameraPitch(), 60.0f);
    EXPECT_EQ(c.playerController->front(), c.cameraFront());
    cursorPosCallback(c.window, 550.0, 400.0); // 120 down: clamped
    EXPECT_FLOAT_EQ(c.cameraPitch(), -60.0f);
    cursorPosCallback(c.window, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_FLOAT_EQ(c.cameraPitch(), -60.0f);

    scrollCallback(c.window, 0.0, 50.0);
    EXPECT_FLOAT_EQ(c.fov, 1.0f);
    scrollCallback(c.window, 0.0, -200.0);
    EXPECT_FLOAT_EQ(c.fov, 179.0f);

    // The target drawn by the next frame: grass at (6, 0, 0), seen from above.
    ASSERT_TRUE(c.frame());
    const RaycastResult target = c.getTargetBlock();
    ASSERT_TRUE(target.hit);
    EXPECT_EQ(target.hitBlock, BlockPos(6, 0, 0));
    EXPECT_EQ(target.placeBlock, BlockPos(6, 1, 0));
    EXPECT_EQ(c.targetInfo->getTitle(), "Grass");

    // Outside edit mode a click builds nothing; in it, right places and left removes.
    click(GLFW_MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Empty);
    EXPECT_TRUE(c.buildPreviewPositions().empty());
    c.blockEditMode = true;
    c.blockMenu->selectedType = BlockType::Rock;
    EXPECT_EQ(c.buildPreviewPositions(), std::vector<BlockPos>{BlockPos(6, 1, 0)});
    click(GLFW_MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Rock);
    click(GLFW_MOUSE_BUTTON_LEFT);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Empty);
    click(GLFW_MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Rock);
    key(GLFW_KEY_DELETE);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Empty);

    // A released cursor: the click captures it and builds nothing.
    c.setCursorCaptured(false);
    click(GLFW_MOUSE_BUTTON_RIGHT);
    EXPECT_TRUE(c.cursorCaptured);
    EXPECT_EQ(blockAt({6, 1, 0}), BlockType::Empty);
    // The middle button turns the brush.
    click(GLFW_MOUSE_BUTTON_MIDDLE);
    EXPECT_EQ(c.brush.orientation, BrushOrientation::VerticalXY);

    // A radius-1 plane of water over the grass: the offline simulation runs on it.
    c.brush.orientation = BrushOrientation::AutoFace;
    c.brush.radius = 1;
    c.blockMenu->selectedType = BlockType::Water;
    click(GLFW_MOUSE_BUTTON_RIGHT);
    for (int x = 5; x <= 7; ++x) {
        for (int z = -1; z <= 1; ++z) {
            EXPECT_EQ(blockAt({x, 1, z}), BlockType::Water) << x << " " << z;
        }
    }
    const double before = c.moistureStepTimer.lastStepTime();
    ASSERT_TRUE(runFramesUntil([&] { return c.moistureStepTimer.lastStepTime() > before + 0.15; }));
}

TEST_F(WorldClientInputTest, ABlockPlacedByAClickIsDrawnByTheNextFrame) {
    ASSERT_TRUE(standing);
    WorldClient& c = *client;
    // Nothing over the middle of the picture but the cross-hair.
    c.targetInfo->visible = false;
    c.setLook(0.0f, -60.0f); // the grass at (6, 0, 0), 11 blocks ahead
    c.blockEditMode = true;
    c.blockMenu->selectedType = BlockType::Rock;

    // Pixels beside the cross-hair's lines, where the placed block's face shows.
    const auto nearCentre = [&] {
        EXPECT_TRUE(c.frame());
        c.renderFrame();
        const FrameImage frame = readBackBuffer(c.window);
        std::vector<std::array<int, 3>> pixels;
        for (const int d : {-3, 3}) {
            for (const int e : {-3, 3}) {
                const std::size_t i =
                    (static_cast<std::size_t>(frame.height / 2 + e) * frame.width + frame.width / 2 + d) * 3;
                pixels.push_back({frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2]});
            }
        }
        return pixels;
    };
    const auto green = [](const std::array<int, 3>& p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; };
    const auto grey = [](const std::array<int, 3>& p) {
        return std::abs(p[0] - p[1]) < 16 && std::abs(p[1] - p[2]) < 16;
    };

    for (const auto& p : nearCentre()) {
        EXPECT_TRUE(green(p)) << p[0] << "," << p[1] << "," << p[2];
    }
    click(GLFW_MOUSE_BUTTON_RIGHT);
    ASSERT_EQ(blockAt({6, 1, 0}), BlockType::Rock);
    for (const auto& p : nearCentre()) {
        EXPECT_TRUE(grey(p)) << p[0] << "," << p[1] << "," << p[2];
    }
    click(GLFW_MOUSE_BUTTON_LEFT);
    ASSERT_EQ(blockAt({6, 1, 0}), BlockType::Empty);
    for (const auto& p : nearCentre()) {
        EXPECT_TRUE(green(p)) << p[0] << "," << p[1] << "," << p[2];
    }
}

} // namespace
