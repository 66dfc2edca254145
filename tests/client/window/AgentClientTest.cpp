// The real mossgrid_client in agent mode under the virtual display, driven
// over TCP as an outside program drives it: the replies before a game and
// the line framing, then an offline game on a small flat world where the
// agent looks, builds, walks and takes screenshots, and a restart that finds
// what it built; a failed start and a lost server as the agent sees them.

#include "net/Protocol.h"
#include "net/SessionMessages.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ReservedPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/AgentPeer.h"
#include "tests/support/client/ClientProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

using Mossgrid::Test::AgentPeer;
using Mossgrid::Test::ClientToml;
using Mossgrid::Test::ServerProcess;
using Mossgrid::Test::startClient;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* observe = R"({"cmd":"observe"})";
constexpr const char* observeTimedOut = R"({"ok":false,"error":"observe timed out"})";
constexpr const char* noScreenshotReply = R"({"ok":true,"latestScreenshot":""})";
// The longest the test waits for the game to get somewhere: on a loaded
// machine a frame can take seconds.
constexpr auto GameWait = 120s;

// Ends the client as closing its window does; its exit code.
int stop(ServerProcess& client) {
    client.signal(SIGTERM);
    return client.wait(60s).value_or(-1);
}

// The text of one member's value in a state object: an array, a string with
// its quotes, or a plain value. `key` includes what must precede it, e.g.
// "\"player\":{\"pos\"".
std::string valueOf(const std::string& state, const std::string& key) {
    const std::size_t at = state.find(key + ":");
    if (at == std::string::npos) {
        return "<missing " + key + ">";
    }
    const std::size_t begin = at + key.size() + 1;
    std::size_t end = 0;
    if (state[begin] == '[') {
        end = state.find(']', begin) + 1;
    } else if (state[begin] == '"') {
        end = state.find('"', begin + 1) + 1;
    } else {
        end = state.find_first_of(",}", begin);
    }
    return state.substr(begin, end - begin);
}

double xOf(const std::string& vector) {
    return std::stod(vector.substr(1));
}

// The answer to an observe request, `reply`. A frame can take longer than
// the client waits for one; it then answers that the observe timed out, and
// the request is made again.
std::string observed(AgentPeer& peer, std::string reply) {
    const auto end = Clock::now() + GameWait;
    while (reply == observeTimedOut && Clock::now() < end) {
        reply = peer.request(observe, 30s);
    }
    return reply;
}

std::string observeState(AgentPeer& peer) {
    return observed(peer, peer.request(observe, 30s));
}

// Observes until `done` holds for the state; the last state either way.
std::string observeUntil(AgentPeer& peer, const std::function<bool(const std::string&)>& done) {
    const auto end = Clock::now() + GameWait;
    std::string state = observeState(peer);
    while (!done(state) && Clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        state = observeState(peer);
    }
    return state;
}

// The client in agent mode with a small flat world, the player standing on
// the grass (eye at y 10.5), screenshots on request only.
struct AgentGame {
    explicit AgentGame(const fs::path& dir) : toml(dir) {
        toml.agentPort = Mossgrid::Test::pickFreePort();
        toml.screenshotIntervalMs = 0;
        toml.spawnY = 8.0;
    }

    void start() {
        const fs::path config = toml.write();
        client = startClient({"--agent", "-c", config.string()}, toml.dir);
        peer = AgentPeer::connect(static_cast<std::uint16_t>(toml.agentPort), GameWait);
    }

    // The state once the player stands on the ground and the camera, placed
    // once a frame, has followed.
    std::string waitForGround() {
        return observeUntil(peer, [](const std::string& s) {
            return valueOf(s, "\"onSurface\"") == "true" &&
                   valueOf(s, "\"camera\":{\"pos\"").find(",10.500,") != std::string::npos;
        });
    }

    // An action, then the state after it.
    std::string act(const std::string& line) {
        EXPECT_EQ(peer.request(line, 30s).rfind(R"({"ok":true,"latestScreenshot":)", 0), 0u) << line;
        return observeState(peer);
    }

    ClientToml toml;
    std::unique_ptr<ServerProcess> client;
    AgentPeer peer;
};

// The block under the cross-hair as "hitBlock type".
std::string targetOf(const std::string& state) {
    if (valueOf(state, "\"hit\"") != "true") {
        return "no hit";
    }
    return valueOf(state, "\"hitBlock\"") + " " + valueOf(state, "\"targetType\"");
}

TEST(AgentClient, BeforeAGameEveryLineIsAnsweredInOrderAndOneProgramIsServedAtATime) {
    // A server that never answers: the game never starts.
    Mossgrid::Test::LoopbackListener silent;
    TempDir dir;
    AgentGame game(dir.path());
    game.toml.networkEnabled = true;
    game.toml.port = silent.port();
    game.start();
    AgentPeer& peer = game.peer;

    const std::string before =
        R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":true,"connected":false}})";
    // The agent listens before the first frame, which on a loaded machine can
    // take longer than an observe request waits.
    EXPECT_EQ(observeState(peer), before);
    // Two lines in one write, the first ending in CR LF; actions are acknowledged.
    peer.sendRaw(std::string(observe) + "\r\n" + R"({"cmd":"key","name":"forward","down":true})" + "\n");
    const std::string first = peer.readLine(30s);
    EXPECT_EQ(peer.readLine(30s), noScreenshotReply);
    EXPECT_EQ(observed(peer, first), before);
    // A line split across writes is answered once it is whole.
    peer.sendRaw(R"({"cmd":"obs)");
    EXPECT_THROW(peer.readLine(200ms), Mossgrid::Test::PeerTimedOut);
    peer.sendRaw("erve\"}\n");
    EXPECT_EQ(observed(peer, peer.readLine(30s)), before);
    EXPECT_EQ(peer.request(""), noScreenshotReply);
    EXPECT_EQ(peer.request(R"({"cmd":"screenshot"})"), noScreenshotReply);

    // A second program waits until the first has gone.
    AgentPeer second = AgentPeer::connect(static_cast<std::uint16_t>(game.toml.agentPort));
    second.sendLine(observe);
    EXPECT_THROW(second.readLine(300ms), Mossgrid::Test::PeerTimedOut);
    peer.close();
    EXPECT_EQ(observed(second, second.readLine(30s)), before);

    // A line past the bound ends the connection with an error; the next program is served.
    second.sendRaw(std::string(64 * 1024 + 1, 'x'));
    EXPECT_EQ(second.readLine(), R"({"ok":false,"error":"request line longer than 65536 bytes"})");
    EXPECT_TRUE(second.waitForEnd());
    AgentPeer third = AgentPeer::connect(static_cast<std::uint16_t>(game.toml.agentPort));
    EXPECT_EQ(observeState(third), before);

    EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
    EXPECT_EQ(game.client->stderrText().find("AgentServer stopped"), std::string::npos);
}

TEST(AgentClient, AnOfflineGameIsDrivenBuiltInAndShotAndKeepsWhatWasBuilt) {
    TempDir dir;
    AgentGame game(dir.path());
    game.start();

    std::string state = game.waitForGround();
    ASSERT_EQ(valueOf(state, "\"onSurface\""), "true") << state;
    EXPECT_EQ(valueOf(state, "\"player\":{\"pos\""), "[0.000,5.500,0.000]");
    EXPECT_EQ(valueOf(state, "\"camera\":{\"pos\""), "[0.000,10.500,0.000]");
    EXPECT_EQ(valueOf(state, "\"selectedBlock\""), "\"grass\"");
    EXPECT_EQ(targetOf(state), "no hit"); // level view, nothing within reach

    // Looking: relative with the pitch clamped, then absolute keeping the yaw.
    state = game.act(R"({"cmd":"look","deltaYaw":90,"deltaPitch":-200})");
    EXPECT_EQ(valueOf(state, "\"yaw\""), "0.000");
    EXPECT_EQ(valueOf(state, "\"pitch\""), "-70.000");
    state = game.act(R"({"cmd":"setLook","pitch":-60})");
    EXPECT_EQ(valueOf(state, "\"front\""), "[0.500,-0.866,0.000]");
    EXPECT_EQ(targetOf(state), "[6,0,0] \"grass\"");
    EXPECT_EQ(valueOf(state, "\"placeBlock\""), "[6,1,0]");

    // Clicks build only in block-edit mode.
    EXPECT_EQ(targetOf(game.act(R"({"cmd":"click"})")), "[6,0,0] \"grass\"");
    state = game.act(R"({"cmd":"setBlockEditMode","enabled":true})");
    EXPECT_EQ(valueOf(state, "\"placement\":{\"enabled\""), "true");
    EXPECT_EQ(valueOf(game.act(R"({"cmd":"selectBlock","type":"rock"})"), "\"selectedBlock\""), "\"rock\"");

    struct Step {
        const char* line;
        const char* target;
    };
    const Step steps[] = {
        {R"({"cmd":"click"})", "[6,1,0] \"rock\""},
        {R"({"cmd":"click","button":"primary"})", "[6,0,0] \"grass\""},
        {R"({"cmd":"placeTarget","block":"soil"})", "[6,1,0] \"soil\""},
        {R"({"cmd":"removeTarget"})", "[6,0,0] \"grass\""},
        {R"({"cmd":"setBlock","x":5.5,"y":1,"z":0,"type":"rock"})", "[6,1,0] \"rock\""},
        // Setting a block overwrites.
        {R"({"cmd":"setBlock","x":6,"y":1,"z":0,"type":"soil"})", "[6,1,0] \"soil\""},
        {R"({"cmd":"removeTarget"})", "[6,0,0] \"grass\""},
        // Left for the restart below.
        {R"({"cmd":"click","button":"secondary"})", "[6,1,0] \"rock\""},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(targetOf(game.act(step.line)), step.target) << step.line;
    }

    // Walking backwards along the view (away from the rock), then stopping.
    game.act(R"({"cmd":"key","name":"backward","down":true})");
    state = observeUntil(game.peer,
                         [](const std::string& s) { return xOf(valueOf(s, "\"player\":{\"pos\"")) < -2.0; });
    EXPECT_LT(xOf(valueOf(state, "\"player\":{\"pos\"")), -2.0) << state;
    EXPECT_EQ(valueOf(state, "\"speed\""), "[-12.000,0.000,0.000]");
    game.act(R"({"cmd":"key","name":"backward","down":false})");
    state = observeUntil(
        game.peer, [](const std::string& s) { return valueOf(s, "\"speed\"") == "[0.000,0.000,0.000]"; });
    EXPECT_EQ(valueOf(state, "\"speed\""), "[0.000,0.000,0.000]");

    // A screenshot of a view above the horizon: its reply names the one before it.
    game.act(R"({"cmd":"setLook","pitch":20})");
    EXPECT_EQ(game.peer.request(R"({"cmd":"screenshot"})"), noScreenshotReply);
    state = observeState(game.peer);
    EXPECT_EQ(valueOf(state, "\"latestScreenshot\""), "\"agent-screens/frame_000001.ppm\"");
    const std::string file = TempDir::readFile(dir / "agent-screens" / "frame_000001.ppm");
    const std::string header = "P6\n320 240\n255\n";
    ASSERT_EQ(file.size(), header.size() + 320u * 240u * 3u);
    EXPECT_EQ(file.substr(0, header.size()), header);
    const std::string pixels = file.substr(header.size());
    EXPECT_NE(pixels.find_first_not_of('\0'), std::string::npos) << "all black";
    EXPECT_NE(pixels.find_first_not_of(pixels.substr(0, 3)), std::string::npos) << "one colour";
    // The top row is sky: blue above red.
    const auto channel = [&](int x, int c) { return static_cast<unsigned char>(pixels[x * 3 + c]); };
    for (const int x : {0, 160, 319}) {
        EXPECT_GT(channel(x, 2), 100) << x;
        EXPECT_GT(channel(x, 2), channel(x, 0)) << x;
    }

    // Closing the window while the agent program stays connected and silent:
    // an agent thread that waited for the program would hold the client for
    // good, or as long as a wait of its own. A loaded machine closes in a few
    // seconds.
    const auto closing = Clock::now();
    EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
    EXPECT_LT(Clock::now() - closing, 20s);
    EXPECT_TRUE(game.peer.waitForEnd(1s));

    // The world saver kept the rock; periodic screenshots this time.
    game.toml.screenshotIntervalMs = 100;
    game.toml.screenshotDir = "periodic";
    game.start();
    state = game.waitForGround();
    ASSERT_EQ(valueOf(state, "\"onSurface\""), "true") << state;
    state = game.act(R"({"cmd":"setLook","yaw":0,"pitch":-60})");
    EXPECT_EQ(targetOf(state), "[6,1,0] \"rock\"") << state;
    state = observeUntil(game.peer, [](const std::string& s) {
        return valueOf(s, "\"latestScreenshot\"") >= "\"periodic/frame_000003";
    });
    EXPECT_GE(valueOf(state, "\"latestScreenshot\""), "\"periodic/frame_000003.ppm\"");
    for (const char* name : {"frame_000001.ppm", "frame_000002.ppm", "frame_000003.ppm"}) {
        EXPECT_EQ(fs::file_size(dir / "periodic" / name), header.size() + 320u * 240u * 3u) << name;
    }
    EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
}

TEST(AgentClient, ABindAddressItRefusesLeavesTheGameRunningWithoutTheAgent) {
    struct Case {
        const char* host;
        const char* message;
    };
    const Case cases[] = {
        {"0.0.0.0",
         "AgentServer stopped: bind_host 0.0.0.0 is not a loopback address; set allow_remote = true "
         "in [agent] to listen on it\n"},
        {"localhost", "AgentServer stopped: bind address 'localhost': Invalid argument\n"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.host);
        TempDir dir;
        AgentGame game(dir.path());
        game.toml.agentBindHost = testCase.host;
        const fs::path config = game.toml.write();
        game.client = startClient({"--agent", "-c", config.string()}, dir.path());
        EXPECT_TRUE(game.client->waitForStderr(testCase.message, GameWait)) << game.client->stderrText();
        EXPECT_TRUE(game.client->waitForStderr("config: [8 x 4; 8 x 8]\n", GameWait))
            << game.client->stderrText();
        EXPECT_THROW(AgentPeer::connect(static_cast<std::uint16_t>(game.toml.agentPort), 200ms),
                     std::system_error);
        EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
    }
}

TEST(AgentClient, AFailedStartAndALostServerAreReportedAndObserveAnswersAsBeforeAGame) {
    const std::string before =
        R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":true,"connected":false}})";
    const auto logOf = [](const fs::path& dir) { return TempDir::readFile(dir / "client.log"); };
    {
        SCOPED_TRACE("a local server that exits at once");
        TempDir dir;
        const fs::path script = dir / "failing-server.sh";
        TempDir::writeFile(script, "#!/bin/sh\nexit 3\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        AgentGame game(dir.path());
        game.toml.networkEnabled = true;
        game.toml.startLocalServer = true;
        game.toml.localServerCommand = script.string();
        const Mossgrid::Test::ReservedPort reserved;
        game.toml.port = reserved.port();
        game.start();
        const std::string message = "Could not connect: The local server stopped (exit status 3)\n";
        ASSERT_TRUE(game.client->waitForStderr(message, GameWait)) << game.client->stderrText();
        EXPECT_EQ(observeUntil(game.peer, [&](const std::string& s) { return s == before; }), before);
        EXPECT_NE(logOf(dir.path()).find(message), std::string::npos) << logOf(dir.path());
        EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
    }
    {
        SCOPED_TRACE("a network game whose server is killed");
        TempDir serverDir;
        Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(serverDir.path());
        TempDir dir;
        AgentGame game(dir.path());
        game.toml.networkEnabled = true;
        game.toml.port = server.port;
        game.start();
        const std::string playing = observeUntil(
            game.peer, [](const std::string& s) { return valueOf(s, "\"connected\"") == "true"; });
        ASSERT_EQ(valueOf(playing, "\"hasWorld\""), "true") << playing;
        server.process->signal(SIGKILL);
        ASSERT_TRUE(server.process->wait(GameWait).has_value());
        EXPECT_EQ(observeUntil(game.peer, [&](const std::string& s) { return s == before; }), before);
        EXPECT_TRUE(game.client->waitForStderr("Connection lost: ", 5s)) << game.client->stderrText();
        EXPECT_NE(logOf(dir.path()).find("Connection lost: "), std::string::npos) << logOf(dir.path());
        EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
    }
}

} // namespace

namespace {

// A server that completes the handshake of a small empty world and then never
// reads: whatever the client sends piles up in its socket and its queue.
class DeafServer {
public:
    DeafServer() {
        m_thread = std::thread([this] {
            try {
                m_peer = m_listener.accept(GameWait);
                Mossgrid::Net::decodeHello(m_peer.readMessage());
                const Mossgrid::Net::WorldInfo world{
                    Mossgrid::Net::ProtocolVersion, 2, 1, 8, 8, 0, 0, 0, 0, 16, 8, 16};
                m_peer.sendMessage(
                    Mossgrid::Net::encodeHelloReply({Mossgrid::Net::ProtocolVersion, "Deaf server"}));
                m_peer.sendMessage(Mossgrid::Net::encodeWorldInfo(world));
                m_peer.sendMessage(Mossgrid::Net::encodePlayerSpawn({1, 4.0f, 5.5f, 4.0f, 0.6f, 1.8f, 0.6f}));
                m_peer.sendMessage(Mossgrid::Net::encodeInitialStateComplete(1));
            } catch (const std::exception& e) {
                m_failure = e.what();
            }
        });
    }
    ~DeafServer() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::uint16_t port() const { return m_port; }
    std::string failure() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_failure;
    }

private:
    Mossgrid::Test::LoopbackListener m_listener;
    std::uint16_t m_port = m_listener.port();
    Mossgrid::Test::FramePeer m_peer;
    std::string m_failure;
    std::thread m_thread;
};

// Sends `count` block requests through the agent in batches the agent's queue
// takes, waiting out its refusals; stops early once `stop` holds for a reply
// to observe. The observe reply it stopped on, else the last one.
std::string requestBlocks(AgentPeer& peer, long count, const std::function<bool(const std::string&)>& stop) {
    const std::string line = R"({"cmd":"setBlock","x":1,"y":1,"z":1,"type":"rock"})";
    std::string batch;
    for (int i = 0; i < 2000; ++i) {
        batch += line + "\n";
    }
    long accepted = 0;
    std::string state = observeState(peer);
    while (accepted < count && !stop(state)) {
        peer.sendRaw(batch);
        for (int i = 0; i < 2000; ++i) {
            const std::string reply = peer.readLine();
            if (reply.rfind(R"({"ok":true)", 0) == 0) {
                ++accepted;
            } else {
                EXPECT_EQ(reply, R"({"ok":false,"error":"too many pending requests"})");
            }
        }
        state = observeState(peer);
    }
    return state;
}

} // namespace

TEST(AgentClient, AServerThatStopsReadingEndsTheGameWithoutStallingTheClient) {
    DeafServer server;
    TempDir dir;
    AgentGame game(dir.path());
    game.toml.networkEnabled = true;
    game.toml.port = server.port();
    game.start();
    const std::string playing =
        observeUntil(game.peer, [](const std::string& s) { return valueOf(s, "\"connected\"") == "true"; });
    ASSERT_EQ(valueOf(playing, "\"hasWorld\""), "true") << playing;
    ASSERT_EQ(server.failure(), "");

    // Each request is a frame of 27 bytes; a few MiB of them fill the socket's
    // buffers, and the client's own queue follows. Frames go on (observe is
    // answered) all the while, and the game ends once the queue overflows.
    const std::string before =
        R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":true,"connected":false}})";
    const std::string state =
        requestBlocks(game.peer, 3'000'000, [&](const std::string& s) { return s == before; });
    EXPECT_EQ(state, before);
    EXPECT_TRUE(game.client->waitForStderr("Connection lost: send queue full", 5s))
        << game.client->stderrText();
    EXPECT_EQ(stop(*game.client), 0) << game.client->stderrText();
}
