// The client's world object built in the test process: its frames before a
// game, the start screen's requests carried out on the world thread, failed
// starts, a local game with its child server, and a lost connection that
// ends the game.

#include "client/worldClient/WorldClient.h"
#include "client/agent/BackBufferCapture.h"
#include "client/render/UnderwaterEffects.h"
#include "client/worldClient/GameStart.h"
#include "net/Messages.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ReservedPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/ClientProcess.h"
#include "tests/support/client/Screenshots.h"
#include "tests/support/client/WorldClientFixture.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::ClientToml;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock during a test cannot stretch or shrink the
// timing bounds checked below; the result is a fraction of a second, e.g. 0.35 for 350 ms.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// start(), submit(), startFailed(), runFramesUntil(), joinServer(), toml, dir and configPath all
// come from the fixture; each test changes toml before start() so that the client reads the
// changed configuration.
class WorldClientTest : public Mossgrid::Test::WorldClientFixture {};

TEST_F(WorldClientTest, AFrameBeforeAGameClearsToTheSkyColourBehindTheStartScreen) {
    WorldClient& c = start();
    // Read once from the framebuffer, without waiting for a resize event.
    EXPECT_FLOAT_EQ(c.aspectRatio, 800.0f / 600.0f);
    EXPECT_EQ(currentWorldClient, &c);

    // A 0 x 0 framebuffer must keep the last ratio, since a ratio taken from it would be 0/0,
    // which is NaN.
    c.onFramebufferSize(0, 0); // a minimised window
    EXPECT_FLOAT_EQ(c.aspectRatio, 800.0f / 600.0f);

    // frame() returns true while the loop should go on; renderFrame() draws into the back buffer,
    // which is read below before any buffer swap could replace it.
    ASSERT_TRUE(c.frame());
    c.renderFrame();
    Mossgrid::Test::saveScreenshotIfAsked(readBackBuffer(c.window), "client-start-screen");
    // One pixel at (2, 2), near the bottom-left corner in GL coordinates, where the start screen
    // leaves only the cleared sky; pack alignment 1 makes the single RGB pixel fill exactly the
    // three bytes of corner.
    glReadBuffer(GL_BACK);
    unsigned char corner[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(2, 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner);
    // Each expected float channel is scaled to 0..255 and rounded, e.g. 0.53 gives lround(135.15)
    // = 135; the tolerance of 2 allows for rounding in the framebuffer.
    const SkyEnvironment noon = computeFrameEnvironment(0.5f, 0.0f, {}, glm::vec3(0.0f), 0.0f);
    const float expected[3] = {noon.skyColor.r, noon.skyColor.g, noon.skyColor.b};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(corner[i], std::lround(expected[i] * 255.0f), 2) << "channel " << i;
    }
    EXPECT_TRUE(c.startup->visible);
    EXPECT_FALSE(c.console->visible);
    EXPECT_FALSE(c.inGame);
}

TEST_F(WorldClientTest, AWindowWithoutASizeTakesTheScreensAndGoesWindowedAtItsDefaultSize) {
    // A width and height of 0 ask for the primary monitor's video mode size, which the first check
    // compares against.
    toml.width = 0;
    toml.height = 0;
    WorldClient& c = start();
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    const auto size = [&] {
        int width = 0;
        int height = 0;
        glfwGetWindowSize(c.window, &width, &height);
        return std::pair{width, height};
    };
    // Window-system changes arrive with the events of the frames that follow.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(c.frame());
        }
    };
    EXPECT_EQ(size(), (std::pair{mode->width, mode->height}));

    // Each change is followed by five frames, because the resulting window size and monitor are
    // only seen after their events have been processed.
    c.setFullscreen(false); // already windowed: nothing changes
    settle();
    EXPECT_EQ(size(), (std::pair{mode->width, mode->height}));

    c.setFullscreen(true);
    settle();
    EXPECT_EQ(glfwGetWindowMonitor(c.window), glfwGetPrimaryMonitor());
    EXPECT_EQ(size(), (std::pair{mode->width, mode->height}));

    // Leaving fullscreen after an unsized start gives 1280 x 720, centred: on a 1920 x 1080 screen
    // x is (1920 - 1280) / 2 = 320 and y is (1080 - 720) / 2 = 180, while a screen 1280 or 1281
    // wide gives x = 0.
    c.setFullscreen(false);
    settle();
    EXPECT_EQ(glfwGetWindowMonitor(c.window), nullptr);
    EXPECT_EQ(size(), (std::pair{1280, 720}));
    int x = -1;
    int y = -1;
    glfwGetWindowPos(c.window, &x, &y);
    EXPECT_EQ(x, mode->width - 1280 > 1 ? (mode->width - 1280) / 2 : 0);
    EXPECT_EQ(y, (mode->height - 720) / 2);
}

TEST_F(WorldClientTest, AnErrorInAWindowCallbackIsRaisedByTheFrameLoop) {
    WorldClient& c = start();
    // The exception is held and raised by the next frame(), and the frame after that returns true
    // again, so a failed callback ends one frame and not the loop.
    c.runCallback([] { throw std::runtime_error("callback failed"); });
    EXPECT_THROW(c.frame(), std::runtime_error);
    EXPECT_TRUE(c.frame());
}

TEST_F(WorldClientTest, QuitMarksTheWindowToClose) {
    WorldClient& c = start();
    // Quit makes frame() return false and also sets GLFW's close flag, the same state a closed
    // window leaves.
    c.startup->submit(StartupAction::Quit);
    EXPECT_FALSE(c.frame());
    EXPECT_TRUE(glfwWindowShouldClose(c.window));
}

TEST_F(WorldClientTest, AClosedPortFailsAfterTheRetriesAndAnotherStartMayFollow) {
    // The listener is bound and destroyed within the braces, so its port has just been freed and
    // nothing listens on it.
    std::uint16_t closedPort = 0;
    {
        Mossgrid::Test::LoopbackListener gone;
        closedPort = gone.port();
    }
    toml.connectRetryCount = 4;
    toml.connectRetryDelayMs = 100;
    WorldClient& c = start();
    // Two rounds show that a failed start leaves the world thread joined and not running, so that
    // a second start can follow on the same client.
    for (int round = 0; round < 2; ++round) {
        const auto begin = Clock::now();
        submit(StartupAction::Connect, "127.0.0.1", closedPort);
        ASSERT_TRUE(startFailed());
        // With four retries 100 ms apart, at least 0.35 s shows the delays were waited, not
        // skipped after the first refusal.
        EXPECT_GE(secondsSince(begin), 0.35); // the retries were made
        // The expected text is built from the system's message for ECONNREFUSED, so the check does
        // not depend on that message's wording.
        EXPECT_EQ(c.startup->errorText, "Could not connect: " + std::system_category().message(ECONNREFUSED));
        EXPECT_FALSE(c.startup->connecting);
        EXPECT_FALSE(c.worldThreadRunning);
        EXPECT_FALSE(c.inGame);
        EXPECT_FALSE(c.worldThread.joinable());
    }
    // The start saved what was entered.
    EXPECT_EQ(ClientConfig::load(configPath.string()).network.port, closedPort);
}

TEST_F(WorldClientTest, AServerThatNeverAnswersFailsTheStartWithinTheTimeBound) {
    // The listener never accepts or answers, so the client's handshake read has to end on its
    // timeout.
    Mossgrid::Test::LoopbackListener silent;
    WorldClient& c = start();
    const auto begin = Clock::now();
    submit(StartupAction::Connect, "127.0.0.1", silent.port());
    ASSERT_TRUE(startFailed());
    const double elapsed = secondsSince(begin);
    // handshakeTimeout counts milliseconds; the bound is that timeout in seconds plus 3 s, to
    // allow for connecting and a slow machine.
    EXPECT_LT(elapsed, WorldClient::handshakeTimeout.count() / 1000.0 + 3.0);
    EXPECT_EQ(c.startup->errorText, "Could not connect: read: " + std::generic_category().message(ETIMEDOUT));
}

TEST_F(WorldClientTest, ServerDataThatCannotMakeAWorldFailsTheStart) {
    Mossgrid::Test::LoopbackListener listener;
    // Built first: on a loaded machine the client's start-up can outlast the wait for a connection.
    WorldClient& c = start();
    // Any exception in the peer thread becomes a test failure, since an exception escaping a
    // std::thread's function would terminate the whole test process.
    std::thread server([&] {
        try {
            Mossgrid::Test::FramePeer peer = listener.accept();
            peer.readMessage();
            peer.sendMessage(Net::encodeHelloReply({Net::ProtocolVersion, "Odd server"}));
            // The world dimensions of 100000 give the grid-item total in the message below, which
            // is larger than the 16777216 limit the client accepts.
            Net::WorldInfo huge{Net::ProtocolVersion, 100000, 100000, 8, 8, 0, 0, 0, 0, 0, 0, 0};
            peer.sendMessage(Net::encodeWorldInfo(huge));
            // Refused as it arrives: the client waits for nothing more.
            peer.waitForEnd();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    submit(StartupAction::Connect, "127.0.0.1", listener.port());
    const bool failed = startFailed();
    // Joined before the assertion, because ASSERT_TRUE returns from the test and destroying a
    // joinable std::thread terminates the process.
    server.join();
    ASSERT_TRUE(failed);
    EXPECT_EQ(
        c.startup->errorText,
        "Could not connect: Server sent an invalid world: a grid of 100000 x 100000 x 100000 grid items is "
        "larger than 16777216 grid items");
}

TEST_F(WorldClientTest, ConfiguredValuesThatCannotStartAGameFailWithAMessage) {
    struct Case {
        const char* name;
        std::function<void(ClientConfig&)> change;
        std::string error;
    };
    // Each case makes one change to the configuration and gives the exact message the failed start
    // must show.
    const std::vector<Case> cases = {
        {"port beyond 16 bits",
         [](ClientConfig& c) {
             c.network.enabled = true;
             c.network.port = 70000;
         },
         "Could not connect: Port must be between 1 and 65535 (configured: 70000)"},
        {"grid item height 0", [](ClientConfig& c) { c.world.gridItemSizeY = 0; },
         "Could not connect: [world] grid_item_size_xz and grid_item_size_y must be positive (configured: 8 "
         "and 0)"},
        {"unknown generator", [](ClientConfig& c) { c.world.terrainGenerator = "lava"; },
         "Could not connect: Terrain generator not found: lava"},
    };
    WorldClient& c = start();
    const ClientConfig loaded = c.config;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from the configuration as it was loaded, so only its own change is in
        // effect; startWorldThread() starts the game directly, without the start screen.
        c.config = loaded;
        testCase.change(c.config);
        c.startWorldThread();
        ASSERT_TRUE(startFailed());
        EXPECT_EQ(c.startup->errorText, testCase.error);
        // Cleared so that the next case's message is compared on its own.
        c.startup->errorText.clear();
    }
    // None of the failed starts wrote a world to the offline world-data directory.
    EXPECT_FALSE(fs::exists(dir / "world-data" / "header.dat"));
}

// A stand-in for the server command: a shell script in the test's directory.
fs::path writeScript(const fs::path& dir, const std::string& name, const std::string& body) {
    // The shell line heads the body, and adding owner_exec lets the client run the file directly
    // as its command.
    const fs::path script = dir / name;
    TempDir::writeFile(script, "#!/bin/sh\n" + body);
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    return script;
}

// Closes the window as the player does and runs frames until the client
// lets the frame loop end: a local server has saved and ended by then.
void closeAndWaitForTheServer(WorldClient& c) {
    // Sets the same flag the window's close button sets.
    glfwSetWindowShouldClose(c.window, GLFW_TRUE);
    const auto begin = Clock::now();
    while (c.frame()) {
        // In this void helper a failed ASSERT only returns from the helper: the 60 s bound ends
        // the wait, but the calling test goes on to its own checks.
        ASSERT_LT(secondsSince(begin), 60.0);
    }
}

TEST_F(WorldClientTest, ALocalGameWaitsForItsSlowServerAndSavesItsWorldBeforeTheClientCloses) {
    const Mossgrid::Test::ReservedPort reserved;
    const unsigned short port = reserved.port();
    // The child's configuration, so that it makes a small world.
    TempDir::writeFile(dir / "local-server.toml", Mossgrid::Test::smallWorldConfig(port));
    // Listens only well after the configured retries have run out, as a
    // server generating a large world does.
    toml.localServerCommand =
        writeScript(dir.path(), "slow-server.sh",
                    "sleep 2\nexec \"" + Mossgrid::Test::serverProgramPath().string() + "\" \"$@\"\n")
            .string();
    // Two retries 50 ms apart run out long before the script's two-second sleep ends, so success
    // shows that a local game waits for its server beyond the configured retries.
    toml.connectRetryCount = 2;
    toml.connectRetryDelayMs = 50;
    toml.port = static_cast<int>(port);
    WorldClient& c = start();
    submit(StartupAction::StartLocalGame, "127.0.0.1", port);
    EXPECT_TRUE(c.frame());
    EXPECT_NE(c.startup->statusText.find("Starting the local server"), std::string::npos);
    c.renderFrame();
    Mossgrid::Test::saveScreenshotIfAsked(readBackBuffer(c.window), "client-local-server-starting");
    // Waits for either outcome, so a failed start ends the wait at once and its message is shown
    // by the next assertion.
    ASSERT_TRUE(runFramesUntil([&] { return c.inGame.load() || !c.startup->errorText.empty(); },
                               std::chrono::seconds(60)));
    ASSERT_TRUE(c.inGame) << c.startup->errorText;

    // The client ran exactly the command line built from the configured command, the test's
    // directory and the port.
    EXPECT_EQ(c.localServerCommandLine,
              localServerCommandLine(toml.localServerCommand, dir.path(), port, false));
    ASSERT_NE(c.connection, nullptr);
    EXPECT_GT(c.connection->initialSnapshotCount(), 0);
    {
        std::lock_guard lock(c.guardedWorld.mutex);
        EXPECT_EQ(c.guardedWorld.world->getGridConfig(), GridConfig(8, 8, 8, 4));
        EXPECT_EQ(c.localPlayer, c.guardedWorld.world->getPlayer());
        EXPECT_EQ(c.localPlayer->id, c.connection->playerSpawn().playerId);
    }
    EXPECT_FALSE(c.startup->visible);
    EXPECT_TRUE(fs::exists(dir / "local-server.log"));

    // The file does not record the local game, now or after saving settings.
    const auto expectNoLocalGameSaved = [&] {
        const ClientConfig saved = ClientConfig::load(configPath.string());
        EXPECT_FALSE(saved.network.enabled);
        EXPECT_FALSE(saved.network.startLocalServer);
        EXPECT_EQ(saved.network.host, "127.0.0.1");
        EXPECT_EQ(saved.network.port, port);
    };
    expectNoLocalGameSaved();
    c.startup->show();
    c.startup->submit(StartupAction::SaveSettings);
    ASSERT_TRUE(runFramesUntil([&] { return !c.startup->visible; }, std::chrono::seconds(30)));
    expectNoLocalGameSaved();

    // Closing the window ends the game and waits, frame by frame, for the
    // child's final save; only then does the frame loop end.
    closeAndWaitForTheServer(c);
    // After the loop ends the child is reaped and no stop is pending, and the saved world, player
    // state and plant state are on disk.
    EXPECT_FALSE(c.inGame);
    EXPECT_FALSE(c.localServer.stopping());
    EXPECT_EQ(c.localServer.pid(), -1);
    EXPECT_TRUE(fs::exists(dir / "local-world-data" / "header.dat"));
    EXPECT_TRUE(fs::exists(dir / "local-world-data" / "player-state.toml"));
    EXPECT_TRUE(fs::exists(dir / "local-world-data" / "plant-state.toml"));
}

TEST_F(WorldClientTest, AnAgentModeLocalGameKeepsTheFilesNetworkValuesAndEndsWithItsServer) {
    const Mossgrid::Test::ReservedPort reserved;
    const unsigned short port = reserved.port();
    TempDir::writeFile(dir / "server.toml", Mossgrid::Test::smallWorldConfig(port));
    // Here the file itself enables the network and the local server, and the command already names
    // the server's configuration and world-data paths.
    toml.networkEnabled = true;
    toml.startLocalServer = true;
    toml.localServerCommand = "\"" + Mossgrid::Test::serverProgramPath().string() + "\" --config \"" +
                              (dir / "server.toml").string() + "\" --world-data \"" +
                              (dir / "server-world").string() + "\"";
    toml.port = static_cast<int>(port);
    WorldClient& c = start();
    // The file's network section before the game starts, for comparison after settings are saved
    // during the game.
    const ClientConfig::NetworkSection inFile = ClientConfig::load(configPath.string()).network;
    c.startWorldThread(); // as agent mode starts a game
    ASSERT_TRUE(runFramesUntil([&] { return c.inGame.load() || !c.startup->errorText.empty(); },
                               std::chrono::seconds(60)));
    ASSERT_TRUE(c.inGame) << c.startup->errorText;
    c.startup->show();
    c.startup->submit(StartupAction::SaveSettings);
    ASSERT_TRUE(runFramesUntil([&] { return !c.startup->visible; }, std::chrono::seconds(30)));
    // Saving settings during this game leaves the file's network values exactly as they were.
    EXPECT_EQ(ClientConfig::load(configPath.string()).network, inFile);

    // A child that ends during the game ends the game, reaped and reported.
    const int pid = c.localServer.pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The kernel closes a dying child's socket a moment before the child can
    // be reaped; the frames start once it can (waited for without reaping).
    siginfo_t ended{};
    // WNOWAIT waits for the child's exit but leaves the child unreaped, so the client's own
    // reaping is what the checks below observe.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(runFramesUntil([&] { return !c.inGame; }, std::chrono::seconds(30)));
    EXPECT_EQ(c.startup->errorText, "Connection lost: The local server stopped (signal 9 (Killed))");
    EXPECT_EQ(c.localServer.pid(), -1);
    EXPECT_FALSE(c.localServer.stopping());
    // -1 here means that no such child remains to be waited for, so the client has already reaped
    // it.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(c.startup->connecting);
}

TEST_F(WorldClientTest, ALocalServerThatEndsFailsTheStartWithItsStatus) {
    const Mossgrid::Test::ReservedPort closed;
    // Tells how many arguments it got, then fails.
    writeScript(dir.path(), "failing-server.sh", "echo \"$#\" > \"$(dirname \"$0\")/arguments\"\nexit 4\n");
    toml.networkEnabled = true;
    toml.startLocalServer = true;
    toml.localServerCommand = (dir / "failing-server.sh").string();
    toml.port = closed.port();
    // 1000 retries 100 ms apart would wait 100 s, so a prompt failure shows that the child's exit
    // ended the wait.
    toml.connectRetryCount = 1000; // the child's end cuts the wait short
    toml.connectRetryDelayMs = 100;
    WorldClient& c = start();
    c.startWorldThread(); // as agent mode starts a game
    ASSERT_TRUE(startFailed());
    EXPECT_EQ(c.startup->errorText, "Could not connect: The local server stopped (exit status 4)");
    // The script recorded 0 arguments: the configured command was run as written, with nothing
    // added.
    EXPECT_EQ(TempDir::readFile(dir / "arguments"), "0\n");
    EXPECT_EQ(c.localServer.pid(), -1);
}

// The start screen's local game names its world-data directory, so the
// screen knows whether a world is generated or a saved one loaded.
TEST_F(WorldClientTest, TheLocalGamesStartingTextSaysWhetherAWorldIsGenerated) {
    const Mossgrid::Test::ReservedPort closed;
    toml.localServerCommand = writeScript(dir.path(), "failing-server.sh", "exit 4\n").string();
    WorldClient& c = start();
    // The first round has no saved world; the second creates world-data/header.dat first, and the
    // text depends only on that file being there.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        if (saved) {
            fs::create_directories(dir / "local-world-data");
            TempDir::writeFile(dir / "local-world-data" / "header.dat", "");
        }
        // Cleared so that the wait below sees only the text of this round's start.
        c.startup->statusText.clear();
        submit(StartupAction::StartLocalGame, "127.0.0.1", closed.port());
        ASSERT_TRUE(runFramesUntil([&] { return !c.startup->statusText.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(
            c.startup->statusText,
            saved ? "Starting the local server and loading its world..."
                  : "Starting the local server (a new world is generated first, which may take a while)...");
        ASSERT_TRUE(startFailed());
        EXPECT_EQ(c.startup->errorText, "Could not connect: The local server stopped (exit status 4)");
        c.startup->errorText.clear();
    }
}

TEST_F(WorldClientTest, ALocalGameNeverJoinsAnotherServerOnItsPort) {
    // Another program already listens on the port the local game is to use.
    Mossgrid::Test::LoopbackListener other;
    toml.localServerCommand = writeScript(dir.path(), "server.sh", "touch started\nexec sleep 30\n").string();
    WorldClient& c = start();
    submit(StartupAction::StartLocalGame, "127.0.0.1", other.port());
    ASSERT_TRUE(startFailed());
    EXPECT_EQ(c.startup->errorText, "Could not connect: port " + std::to_string(other.port()) +
                                        " is in use by another program (another server?)");
    // No connection arrives within 300 ms, and the script never created its started file, so the
    // client neither connected to the other program nor ran the server command.
    EXPECT_THROW(other.accept(std::chrono::milliseconds(300)), std::exception);
    EXPECT_FALSE(fs::exists(dir / "started"));
    EXPECT_FALSE(c.worldThreadRunning);
}

TEST_F(WorldClientTest, AStoredWorldIsPlayedByOnePlayerAtTheSpawn) {
    // The client reads this spawn height from the configuration written by start().
    toml.spawnY = 8.0;
    const auto enterOfflineGame = [&]() -> WorldClient& {
        WorldClient& c = start();
        c.startWorldThread(); // offline, as agent mode starts it
        EXPECT_TRUE(runFramesUntil([&] { return c.inGame.load(); }, std::chrono::seconds(30)));
        return c;
    };
    {
        WorldClient& c = enterOfflineGame();
        ASSERT_TRUE(c.inGame);
        {
            std::lock_guard lock(c.guardedWorld.mutex);
            // Moved from the spawn and above the ground, so that the player has to fall and land.
            c.localPlayer->position = Gl::Point(10.0f, 12.0f, 10.0f);
        }
        // The engine drops it onto the grass; the saver keeps where it stands.
        ASSERT_TRUE(runFramesUntil(
            [&] {
                std::lock_guard lock(c.guardedWorld.mutex);
                return c.localPlayer->onSurface && c.localPlayer->position.x == 10.0f;
            },
            std::chrono::seconds(30)));
        // Destroying the client ends the offline game, which writes the world's header checked
        // below.
        client.reset();
    }
    ASSERT_TRUE(fs::exists(dir / "world-data" / "header.dat"));

    // A second client loads the stored world; the world holds only the local player, with id 1, at
    // x and z 0 and not at the 10 it was moved to.
    WorldClient& c = enterOfflineGame();
    ASSERT_TRUE(c.inGame);
    std::lock_guard lock(c.guardedWorld.mutex);
    std::vector<DynamicObject*> objects;
    c.guardedWorld.world->forEachObject([&](DynamicObject* object) { objects.push_back(object); });
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.front(), c.localPlayer);
    EXPECT_EQ(c.localPlayer->id, 1u);
    EXPECT_EQ(c.localPlayer->position.x, 0.0f);
    EXPECT_EQ(c.localPlayer->position.z, 0.0f);
}

TEST_F(WorldClientTest, ALostConnectionEndsTheGameAndAnotherMayStart) {
    TempDir serverDir;
    Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(serverDir.path());
    WorldClient& c = start();
    ASSERT_TRUE(joinServer(server.port));
    // The windows that in-game keys open, the console last as it takes the keys.
    for (const int key : {GLFW_KEY_F1, GLFW_KEY_F3, GLFW_KEY_GRAVE_ACCENT}) {
        // Pressing these keys opens help, debug info and the console; the console is opened last
        // because once it is open it takes the keys.
        c.onKey(key, 0, GLFW_PRESS, 0);
    }
    ASSERT_TRUE(c.help->visible && c.debugInfo->visible && c.console->visible);

    server.process->signal(SIGKILL);
    // The process is waited for, up to 120 s, before frames run, so the loss is seen by the client
    // and not raced against the kill.
    ASSERT_TRUE(server.process->wait(std::chrono::seconds(120)).has_value());
    ASSERT_TRUE(runFramesUntil([&] { return !c.inGame; }, std::chrono::seconds(30)));
    // The start screen alone, as at the client's start.
    EXPECT_TRUE(c.startup->visible);
    EXPECT_FALSE(c.help->visible);
    EXPECT_FALSE(c.debugInfo->visible);
    EXPECT_FALSE(c.console->visible);
    EXPECT_FALSE(c.startup->connecting);
    EXPECT_EQ(c.startup->errorText.rfind("Connection lost: ", 0), 0u) << c.startup->errorText;
    EXPECT_EQ(c.connection, nullptr);
    EXPECT_EQ(c.localPlayer, nullptr);
    EXPECT_EQ(c.guardedWorld.world, nullptr);
    EXPECT_TRUE(c.remotePlayers.empty());
    // Five more frames after the game ends still run normally.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(c.frame());
    }
    // The server runs the water and moisture of its world, not the client.
    EXPECT_EQ(c.moistureStepTimer.lastStepTime(), 0.0);
    c.console->submit("hello");
    EXPECT_TRUE(consoleHasLineStartingWith("Chat is unavailable without a multiplayer server"));

    // The previous game's error text is cleared before the second join, which must give the client
    // a new connection.
    c.startup->errorText.clear();
    TempDir nextDir;
    const Mossgrid::Test::StartedServer next = Mossgrid::Test::startSmallServer(nextDir.path());
    ASSERT_TRUE(joinServer(next.port));
    EXPECT_NE(c.connection, nullptr);
}

TEST_F(WorldClientTest, AReceiveQueuePastItsBoundEndsTheGameAsALostConnection) {
    Mossgrid::Test::LoopbackListener listener;
    WorldClient& c = start();
    std::promise<void> entered;
    std::thread server([&] {
        try {
            Mossgrid::Test::FramePeer peer = listener.accept();
            peer.readMessage();
            peer.sendMessage(Net::encodeHelloReply({Net::ProtocolVersion, "Flooding server"}));
            // A small world, the player's spawn and the end of the initial state are sent first,
            // which is enough for joinServer to enter the game.
            peer.sendMessage(Net::encodeWorldInfo({Net::ProtocolVersion, 2, 1, 8, 8, 0, 0, 0, 0, 16, 8, 16}));
            peer.sendMessage(Net::encodePlayerSpawn({1, 4.0f, 5.5f, 4.0f, 0.6f, 1.8f, 0.6f}));
            peer.sendMessage(Net::encodeInitialStateComplete(1));
            entered.get_future().wait();
            // Until the client's end is gone.
            const Net::Message update = Net::encodeBlockUpdate({{1, 1, 1}, 0, false});
            // Sends the same block update repeatedly, with no count limit, until sending is
            // refused.
            peer.sendUntilRefused([&] { return update; }, std::numeric_limits<std::size_t>::max());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    const bool joined = joinServer(listener.port());
    // Set whether or not the join worked, so that the peer thread never waits forever on the
    // future.
    entered.set_value();
    // No frame takes the updates meanwhile, as none does while grid items wait.
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    // No frames run while the updates arrive, so nothing empties the receive queue until the
    // connection stops running, or two minutes pass.
    while (joined && c.connection->isRunning() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool ended = joined && runFramesUntil([&] { return !c.inGame; }, std::chrono::seconds(60));
    // If the game did not end, closing the connection makes the peer's sending fail, so the join
    // below cannot hang.
    if (!ended && c.connection) {
        c.connection->close(); // lets the server's sending end
    }
    server.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(c.startup->errorText,
              "Connection lost: receive queue full: too many block updates from the server");
    EXPECT_EQ(c.connection, nullptr);
    EXPECT_EQ(c.guardedWorld.world, nullptr);
}

TEST_F(WorldClientTest, ChatAndCommandsNeedAServer) {
    WorldClient& c = start();
    // No network is configured, so the world thread starts an offline game.
    c.startWorldThread(); // offline, as agent mode starts it
    ASSERT_TRUE(runFramesUntil([&] { return c.inGame.load(); }, std::chrono::seconds(30)));
    c.console->submit("hello");
    c.console->submit("/settings");
    const std::vector<std::string> lines = c.console->getLines();
    // The last three lines are the chat refusal, the echo of the command that was typed, and the
    // command refusal, in that order.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Chat is unavailable without a multiplayer server", "/settings",
                                        "Commands are unavailable without a multiplayer server"}));
}

} // namespace
