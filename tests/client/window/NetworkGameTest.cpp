// A network game end to end: the client's world object in the test process,
// joined to the real server program, with a second player speaking the
// protocol by hand. What the server sends must reach the client's world, its
// console, its survival display and its sky; what the client types must reach
// the server and the other player.

#include "client/agent/BackBufferCapture.h"
#include "core/BlockData.h"
#include "net/Messages.h"
#include "tests/support/PlayerPeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/HudPixels.h"
#include "tests/support/client/Screenshots.h"
#include "tests/support/client/WorldClientFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::PlayerPeer;
using Mossgrid::Test::TempDir;
using std::chrono::seconds;

// The uuid that ClientToml gives the client's player.
const std::string clientUuid = "player-0123456789abcdef0123456789abcdef";

std::string serverSections(bool survival) {
    return "[admin]\nplayer_uuids = [\"" + clientUuid +
           "\"]\n\n[survival]\nenabled = " + (survival ? "true" : "false") + "\n";
}

class NetworkGameTest : public Mossgrid::Test::WorldClientFixture {
protected:
    // The small world's server, with the client's player as administrator.
    void startServer(bool survival) {
        server = Mossgrid::Test::startSmallServer(serverDir.path(), serverSections(survival));
    }

    BlockType blockAt(const BlockPos& p) {
        std::lock_guard lock(client->guardedWorld.mutex);
        return client->guardedWorld.world->getBlock(p).type();
    }

    TempDir serverDir;
    Mossgrid::Test::StartedServer server;
};

TEST_F(NetworkGameTest, TwoPlayersChatSeeEachOthersBlocksAndTheAdministratorIsAnswered) {
    startServer(true);
    WorldClient& c = start();
    ASSERT_TRUE(joinServer(server.port));

    PlayerPeer bob(server.port);
    bob.join("Bob", "uuid-bob");
    const std::uint32_t bobId = bob.spawn.playerId;

    // Bob joins the client's roster and moves in its samples.
    ASSERT_TRUE(runFramesUntil(
        [&] {
            const auto entry = c.remotePlayers.find(bobId);
            return entry != c.remotePlayers.end() && !entry->second.samples.empty();
        },
        seconds(30)));
    EXPECT_EQ(c.remotePlayers.at(bobId).profile.name, "Bob");
    EXPECT_EQ(c.remotePlayers.count(c.connection->playerSpawn().playerId), 0u);

    // A line typed in the console reaches Bob as the client's chat.
    c.console->submit("hello from the client");
    const Net::ChatMessage heard =
        Net::decodeChatMessage(bob.waitFor(Net::MessageType::ChatMessage, {}, seconds(30)));
    EXPECT_EQ(heard.senderName, "Tester");
    EXPECT_EQ(heard.text, "hello from the client");

    // Bob's chat appears in the console with his name.
    bob.peer.sendMessage(Net::encodeChatRequest("hi from Bob"));
    EXPECT_TRUE(runFramesUntil([&] { return consoleHasLineStartingWith("[Bob] hi from Bob"); }, seconds(30)));

    // A block Bob places appears in the client's world.
    // In grid item (1, 0, 1), which both players see.
    const BlockPos placed(-20, 1, -20);
    ASSERT_EQ(blockAt(placed), BlockType::Empty);
    bob.peer.sendMessage(
        Net::encodeBlockUpdate(Net::BlockUpdate{placed, BlockData(placed, BlockType::Rock).word, false}));
    EXPECT_TRUE(runFramesUntil([&] { return blockAt(placed) == BlockType::Rock; }, seconds(30)));

    // Server commands are answered in the console; a failed one says so.
    c.console->submit("/players");
    EXPECT_TRUE(runFramesUntil([&] { return consoleHasLineStartingWith("Players (2):"); }, seconds(30)));
    c.console->submit("/nosuchcommand");
    EXPECT_TRUE(
        runFramesUntil([&] { return consoleHasLineStartingWith("Error: Unknown command."); }, seconds(30)));
    EXPECT_TRUE(consoleHasLineStartingWith("/players")); // the echo

    // The server runs survival: the HUD shows its status, and so does the
    // debug window.
    EXPECT_TRUE(c.survivalHud->visible);
    EXPECT_TRUE(c.survivalHud->getStatus().enabled);
    EXPECT_GT(c.survivalHud->getStatus().health, 0.0);
    c.debugInfo->refreshText();
    EXPECT_NE(c.debugInfo->getText().find("Survival: enabled"), std::string::npos) << c.debugInfo->getText();

    // The time of day came with the game: the sky follows the server's clock
    // (the small world's day starts at 0.30 and lasts 20 minutes).
    EXPECT_GT(c.dayCycle.receiveTime, 0.0);
    EXPECT_GE(c.currentDayFraction(), 0.299f);
    EXPECT_LT(c.currentDayFraction(), 0.35f);
}

TEST_F(NetworkGameTest, TheSurvivalHudAndTheDebugWindowAreDrawnInTheirPlaces) {
    startServer(true);
    WorldClient& c = start();
    ASSERT_TRUE(joinServer(server.port));
    ASSERT_TRUE(runFramesUntil([&] { return c.survivalHud->visible; }, seconds(30)));
    c.dayCycle.paused = true; // the same sky in both pictures

    const auto drawn = [&](bool hud, bool debug) {
        c.survivalHud->visible = hud;
        c.debugInfo->visible = debug;
        // Dear ImGui lays a window out in its first frame; the second one is
        // the picture.
        c.renderFrame();
        c.renderFrame();
        return readBackBuffer(c.window);
    };
    const FrameImage without = drawn(false, false);
    const FrameImage with = drawn(true, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(with.width, 800);
    ASSERT_EQ(with.height, 600);
    Mossgrid::Test::saveScreenshotIfAsked(with, "network-game-hud");

    const auto count = [&](int left, int top, int right, int bottom) {
        return Mossgrid::Test::countHudPixels(with, without, left, top, right, bottom);
    };
    // The HUD: 256 x 13 px centred 20 px above the bottom edge, hearts on the
    // left half, drops on the right; a player in full health with a full
    // pack has all of them filled.
    const Mossgrid::Test::HudPixels hearts = count(272, 567, 400, 580);
    const Mossgrid::Test::HudPixels drops = count(400, 567, 528, 580);
    EXPECT_GT(hearts.heart, 300);
    EXPECT_EQ(hearts.drop, 0);
    EXPECT_GT(drops.drop, 300);
    EXPECT_EQ(drops.heart, 0);
    const Mossgrid::Test::HudPixels left = count(0, 450, 260, 600);
    const Mossgrid::Test::HudPixels right = count(540, 450, 800, 600);
    EXPECT_EQ(left.heart + left.drop + right.heart + right.drop, 0);
    // The debug window in the top left corner, a third of the width wide.
    EXPECT_GT(count(0, 0, 266, 100).changed, 1000);
}

} // namespace
