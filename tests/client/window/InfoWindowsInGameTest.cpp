// The interface windows over an offline game, drawn by the world object in
// the test process: the survival HUD and the debug window in their places
// over the world, and every window at once in a clean frame.

#include "client/agent/BackBufferCapture.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/HudPixels.h"
#include "tests/support/client/Screenshots.h"
#include "tests/support/client/WorldClientFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;

class InfoWindowsInGameTest : public Mossgrid::Test::WorldClientFixture {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    bool startOfflineGame() {
        WorldClient& c = start();
        c.startWorldThread();
        return runFramesUntil([&] { return c.inGame.load(); }, std::chrono::seconds(30));
    }

    // Dear ImGui lays a new window out in its first frame; the second one is
    // the picture.
    FrameImage drawn() {
        client->renderFrame();
        client->renderFrame();
        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return readBackBuffer(client->window);
    }
};

TEST_F(InfoWindowsInGameTest, TheHudAndTheDebugWindowDrawOverTheWorldInTheirPlaces) {
    ASSERT_TRUE(startOfflineGame());
    WorldClient& c = *client;

    // Level, looking north: the lower half is the grass floor.
    c.cameraPosition = Gl::Point(0.0f, 6.0f, 0.0f);
    c.cameraLook.setAngles(-90.0f, 0.0f);
    c.targetInfo->visible = false;
    const FrameImage without = drawn();

    Net::SurvivalStatus status;
    status.enabled = true;
    status.health = 100.0;
    status.maxHealth = 100.0;
    status.waterMl = 2000.0;
    status.packCapacityMl = 2000.0;
    status.emptyGraceSeconds = 600.0;
    c.survivalHud->setStatus(status);
    c.debugInfo->setStatus(status);
    c.debugInfo->visible = true;
    const FrameImage with = drawn();
    Mossgrid::Test::saveScreenshotIfAsked(with, "offline-hud-debug");
    ASSERT_EQ(with.width, 800);
    ASSERT_EQ(with.height, 600);

    const auto count = [&](int left, int top, int right, int bottom) {
        return Mossgrid::Test::countHudPixels(with, without, left, top, right, bottom);
    };
    // The HUD: 256 x 13 px centred 20 px above the bottom edge.
    EXPECT_GT(count(272, 567, 400, 580).heart, 300);
    EXPECT_GT(count(400, 567, 528, 580).drop, 300);
    const Mossgrid::Test::HudPixels aroundHud = count(0, 300, 800, 560);
    EXPECT_EQ(aroundHud.heart + aroundHud.drop, 0);
    // The debug window in the top left corner, a third of the width wide and
    // tall enough for the survival figures.
    EXPECT_GT(count(0, 0, 266, 210).changed, 5000);
    EXPECT_EQ(count(280, 0, 800, 250).changed, 0);

    // Every window at once still draws a clean frame.
    c.help->visible = true;
    c.blockMenu->visible = true;
    c.console->visible = true;
    c.targetInfo->visible = true;
    Mossgrid::Test::saveScreenshotIfAsked(drawn(), "offline-all-windows");
}

} // namespace
