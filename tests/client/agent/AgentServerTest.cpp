#include "client/agent/AgentServer.h"

#include "client/agent/AgentController.h"
#include "client/agent/AgentRequestHandler.h"
#include "tests/client/agent/FakeAgentTarget.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/AgentPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::AgentPeer;
using Mossgrid::Test::PeerTimedOut;
using Mossgrid::Test::pickFreePort;
using namespace std::chrono_literals;

// Acknowledges each action with the number of lines queued so far; refuses
// the line "full" as a full queue does.
class RecordingHandler : public AgentRequestHandler {
public:
    bool enqueueAction(std::string line) override {
        if (line == "boom") {
            throw std::runtime_error("queue \"full\"");
        }
        if (line == "full") {
            return false;
        }
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
        return true;
    }
    std::string observe() override { return R"({"observed":true})"; }
    std::string makeActionReply() override {
        std::lock_guard lock(mutex);
        return "{\"ack\":" + std::to_string(lines.size()) + "}";
    }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

std::string ack(int n) {
    return "{\"ack\":" + std::to_string(n) + "}";
}

class AgentServerTest : public ::testing::Test {
protected:
    AgentServer& make(const std::string& host = "127.0.0.1", bool allowRemote = false) {
        server = std::make_unique<AgentServer>(handler, host, port, allowRemote, messages);
        server->start();
        return *server;
    }

    // Time stop takes.
    std::chrono::milliseconds timedStop() {
        const auto begin = std::chrono::steady_clock::now();
        server->stop();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     begin);
    }

    RecordingHandler handler;
    std::ostringstream messages;
    std::uint16_t port = pickFreePort();
    std::unique_ptr<AgentServer> server;
};

TEST_F(AgentServerTest, LinesAreFramedOnLineFeedsAndAnsweredInOrder) {
    make();
    AgentPeer peer = AgentPeer::connect(port);
    // Two requests in one write.
    peer.sendRaw("{\"cmd\":\"key\"}\n{\"cmd\":\"look\"}\n");
    EXPECT_EQ(peer.readLine(), ack(1));
    EXPECT_EQ(peer.readLine(), ack(2));
    // One request split across writes is answered once its line feed arrives.
    peer.sendRaw("{\"cmd\":\"set");
    EXPECT_THROW(peer.readLine(100ms), PeerTimedOut);
    peer.sendRaw("Look\"}");
    std::this_thread::sleep_for(20ms);
    peer.sendRaw("\n");
    EXPECT_EQ(peer.readLine(), ack(3));
    // CRLF: the carriage return stays in the line, commands are still found.
    peer.sendRaw("{\"cmd\":\"observe\"}\r\n{\"cmd\":\"refill\"}\r\n");
    EXPECT_EQ(peer.readLine(), R"({"observed":true})");
    EXPECT_EQ(peer.readLine(), ack(4));
    // An empty line is an action like any other.
    EXPECT_EQ(peer.request(""), ack(5));
    // A failing handler gives an error reply and the connection stays.
    EXPECT_EQ(peer.request("boom"), R"({"ok":false,"error":"queue \"full\""})");
    // A line the queue has no room for is refused, not acknowledged.
    EXPECT_EQ(peer.request("full"), R"({"ok":false,"error":"too many pending requests"})");
    EXPECT_EQ(peer.request(R"({"cmd": "observe"})"), R"({"observed":true})");

    EXPECT_EQ(handler.received(),
              (std::vector<std::string>{"{\"cmd\":\"key\"}", "{\"cmd\":\"look\"}", "{\"cmd\":\"setLook\"}",
                                        "{\"cmd\":\"refill\"}\r", ""}));
    EXPECT_EQ(messages.str(), "");
}

TEST_F(AgentServerTest, ServesOneClientAtATime) {
    make();
    AgentPeer first = AgentPeer::connect(port);
    EXPECT_EQ(first.request("a"), ack(1));
    AgentPeer second = AgentPeer::connect(port); // waits in the backlog
    second.sendLine("b");
    EXPECT_THROW(second.readLine(200ms), PeerTimedOut);
    first.close();
    EXPECT_EQ(second.readLine(), ack(2));
}

TEST_F(AgentServerTest, ALineBeyondTheBoundGetsAnErrorAndTheConnectionCloses) {
    make();
    AgentPeer peer = AgentPeer::connect(port);
    // The longest line still passes.
    EXPECT_EQ(peer.request(std::string(AgentServer::MaxRequestLine, 'x')), ack(1));
    peer.sendRaw(std::string(AgentServer::MaxRequestLine + 1, 'y') + "\n");
    EXPECT_EQ(peer.readLine(), R"({"ok":false,"error":"request line longer than 65536 bytes"})");
    EXPECT_TRUE(peer.waitForEnd());

    // A line that never ends is cut off the same way, and the next client is served.
    AgentPeer endless = AgentPeer::connect(port);
    endless.sendRaw(std::string(300 * 1024, 'z'));
    EXPECT_EQ(endless.readLine(), R"({"ok":false,"error":"request line longer than 65536 bytes"})");
    endless.close();
    AgentPeer next = AgentPeer::connect(port);
    EXPECT_EQ(next.request("c"), ack(2));
}

TEST_F(AgentServerTest, StopEndsPromptlyWithOrWithoutASilentClient) {
    make();
    EXPECT_LT(timedStop(), 1000ms);

    port = pickFreePort();
    make();
    AgentPeer silent = AgentPeer::connect(port);
    EXPECT_EQ(silent.request("a"), ack(1));
    EXPECT_LT(timedStop(), 1000ms);
    EXPECT_TRUE(silent.waitForEnd());
    server->stop(); // a second stop does nothing
}

TEST_F(AgentServerTest, AnyAddressNeedsTheOptInAndIsReleasedThroughLoopback) {
    for (const char* host : {"0.0.0.0", "::"}) {
        messages.str("");
        port = pickFreePort();
        make(host, true);
        AgentPeer silent = AgentPeer::connect(port);
        const int queued = static_cast<int>(handler.received().size());
        EXPECT_EQ(silent.request("a"), ack(queued + 1));
        EXPECT_LT(timedStop(), 1000ms) << host;
        EXPECT_EQ(messages.str().rfind("AgentServer: listening on " + std::string(host), 0), 0u)
            << messages.str();
    }
}

TEST_F(AgentServerTest, AddressesAndPortsItRefuses) {
    Mossgrid::Test::LoopbackListener taken;
    struct Case {
        std::string host;
        std::int64_t port;
        std::string message;
    };
    const Case cases[] = {
        {"localhost", 7788, "AgentServer stopped: bind address 'localhost': Invalid argument\n"},
        {"0.0.0.0", 7788,
         "AgentServer stopped: bind_host 0.0.0.0 is not a loopback address; set allow_remote = true in "
         "[agent] to "
         "listen on it\n"},
        {"::", 7788,
         "AgentServer stopped: bind_host :: is not a loopback address; set allow_remote = true in [agent] to "
         "listen on it\n"},
        {"127.0.0.1", 0, "AgentServer stopped: port 0 is outside 1-65535\n"},
        {"127.0.0.1", 65536 + 7788, "AgentServer stopped: port 73324 is outside 1-65535\n"},
        {"127.0.0.1", taken.port(), "AgentServer stopped: bind: Address already in use\n"},
    };
    for (const Case& c : cases) {
        messages.str("");
        server = std::make_unique<AgentServer>(handler, c.host, c.port, false, messages);
        server->start();
        EXPECT_LT(timedStop(), 1000ms);
        EXPECT_EQ(messages.str(), c.message);
    }
}

// The real controller behind the server, with a stand-in world object and a
// thread that runs "frames".
TEST(AgentServerWithController, RepliesBeforeAndInAGame) {
    Mossgrid::Test::TempDir dir;
    Mossgrid::Test::FakeAgentTarget target;
    target.frame = {2, 1, {1, 2, 3, 4, 5, 6}};
    AgentOptions options;
    options.port = pickFreePort();
    options.screenshotDir = dir / "shots";
    std::ostringstream messages;
    AgentController controller(target, options, nullptr, messages);
    controller.start();
    EXPECT_TRUE(std::filesystem::is_directory(options.screenshotDir));

    std::atomic<bool> inGame{false};
    std::atomic<bool> framesRun{true};
    std::thread frames([&] {
        while (framesRun) {
            target.canAct = inGame;
            target.state.inGame = inGame;
            controller.processPending();
            controller.afterFrame(0.0); // drawn: a requested screenshot is taken
            std::this_thread::sleep_for(2ms);
        }
    });

    AgentPeer peer = AgentPeer::connect(options.port);
    // Dropped before a game; the observe request behind it runs in the same frame or later.
    EXPECT_EQ(peer.request(R"({"cmd":"screenshot"})"), R"({"ok":true,"latestScreenshot":""})");
    EXPECT_EQ(
        peer.request(R"({"cmd":"observe"})"),
        R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":false,"connected":false}})");

    inGame = true;
    EXPECT_EQ(peer.request(R"({"cmd":"observe"})").substr(0, 27), R"({"ok":true,"hasWorld":true,)");
    // The reply names the screenshot taken before the request, which runs later.
    EXPECT_EQ(peer.request(R"({"cmd":"screenshot"})"), R"({"ok":true,"latestScreenshot":""})");
    const std::string shot = (options.screenshotDir / "frame_000001.ppm").string();
    EXPECT_EQ(peer.request(R"({"cmd":"observe"})"),
              R"({"ok":true,"hasWorld":true,"latestScreenshot":")" + shot +
                  R"(","network":{"enabled":false,"connected":false}})");
    EXPECT_EQ(peer.request(R"({"cmd":"key","name":"jump","down":true})"),
              R"({"ok":true,"latestScreenshot":")" + shot + R"("})");
    peer.request(R"({"cmd":"observe"})"); // the key request has run when this is answered

    controller.stop();
    EXPECT_TRUE(peer.waitForEnd());
    framesRun = false;
    frames.join();
    EXPECT_EQ(target.calls, std::vector<std::string>{"key 32 down"});
    EXPECT_EQ(messages.str(), "");
}

} // namespace
