// The real mossgrid_client run as a child under the virtual display: its
// start-up lines and log, its ends (a signal, a missing shader), the games
// that agent mode starts at once: offline, and against the real server, and a
// local server that ends with its killed client.

#include "client/app/Version.h"
#include "client/worldClient/GameStart.h"
#include "net/ClientLimits.h"
#include "net/Protocol.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ReservedPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/ClientProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Mossgrid::Test::ClientToml;
using Mossgrid::Test::ServerProcess;
using Mossgrid::Test::startClient;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string configLines(const fs::path& path, bool networkEnabled, int port) {
    return "client config: \"" + path.string() +
           "\"\nnetwork: enabled=" + (networkEnabled ? "true" : "false") +
           ", host=127.0.0.1, port=" + std::to_string(port) + ", start_local_server=false\n" +
           "most grid items taken from a server: " +
           std::to_string(Mossgrid::Net::serverGridItemBudget() >> 20) + " MiB\n";
}

// Ends the client as closing its window does; its exit code.
int stop(ServerProcess& client) {
    client.signal(SIGTERM);
    return client.wait(60s).value_or(-1);
}

// Gives the client time to finish its set-up and run frames; a signal that
// comes earlier ends it at its first frame all the same.
void letFramesRun() {
    std::this_thread::sleep_for(1500ms);
}

TEST(ClientRun, StartsWithItsLinesAndEndsCleanlyOnASignal) {
    TempDir dir;
    const fs::path config = ClientToml(dir.path()).write();
    auto client = startClient({"-c", config.string()}, dir.path());
    ASSERT_TRUE(client->waitForStderr("start_local_server=false\n", 30s)) << client->stderrText();
    letFramesRun();
    EXPECT_EQ(stop(*client), 0) << client->stderrText();
    // Nothing else but the splash window's version line: no world, no error.
    EXPECT_EQ(client->stderrText(), configLines(config, false, 7777) +
                                        "version: " + std::string(Mossgrid::Client::versionDate) + "\n");
    EXPECT_TRUE(fs::exists(dir / "client.log"));
    EXPECT_EQ(TempDir::readFile(dir / "client.log"), "");
    EXPECT_TRUE(fs::is_directory(dir / "world-data" / "grid"));
}

TEST(ClientRun, AMissingShaderDirectoryEndsTheStart) {
    TempDir dir;
    ClientToml toml(dir.path());
    toml.resources = dir / "nothing";
    const fs::path config = toml.write();
    auto client = startClient({"-c", config.string()}, dir.path());
    EXPECT_EQ(client->wait(30s).value_or(-1), 1);
    EXPECT_EQ(client->stderrText(), configLines(config, false, 7777) + "Exception: Cannot read file '" +
                                        (dir / "nothing" / "shaders" / "world-vertex.glsl").string() + "'\n");
}

TEST(ClientRun, AnOfflineAgentGameGeneratesItsWorldSavesItAndLoadsItNextTime) {
    TempDir dir;
    const fs::path config = ClientToml(dir.path()).write();
    {
        auto client = startClient({"--agent", "-c", config.string()}, dir.path());
        ASSERT_TRUE(client->waitForStderr("config: [8 x 4; 8 x 8]\n", 30s)) << client->stderrText();
        letFramesRun();
        EXPECT_EQ(stop(*client), 0) << client->stderrText();
        EXPECT_NE(client->stderrText().find("grid volume256\n"), std::string::npos) << client->stderrText();
        // "level 2 WorldClient <date> <time> agent enabled on ...", the first line.
        const std::string log = TempDir::readFile(dir / "client.log");
        const std::string line = log.substr(0, log.find('\n') + 1);
        EXPECT_EQ(line.rfind("level 2 WorldClient ", 0), 0u) << log;
        EXPECT_EQ(
            line.size(),
            std::string("level 2 WorldClient 2026-01-01 00:00:00 agent enabled on 127.0.0.1:7788\n").size())
            << log;
        EXPECT_TRUE(line.ends_with(" agent enabled on 127.0.0.1:7788\n")) << log;
    }
    // Every generated grid item reached the disk, the last ones on the way out.
    EXPECT_TRUE(fs::exists(dir / "world-data" / "header.dat"));
    std::size_t gridFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "world-data" / "grid")) {
        ++gridFiles;
    }
    EXPECT_EQ(gridFiles, 64u); // the grass sheet fills the bottom layer of 8 x 8 grid items

    auto again = startClient({"--agent", "-c", config.string()}, dir.path());
    ASSERT_TRUE(again->waitForStderr("config: [8 x 4; 8 x 8]\n", 30s)) << again->stderrText();
    EXPECT_EQ(stop(*again), 0) << again->stderrText();
    EXPECT_EQ(again->stderrText().find("grid volume"), std::string::npos) << again->stderrText();
}

TEST(ClientRun, ANetworkAgentGameReachesTheServersWorld) {
    TempDir serverDir;
    const Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(serverDir.path());
    TempDir dir;
    ClientToml toml(dir.path());
    toml.networkEnabled = true;
    toml.port = server.port;
    const fs::path config = toml.write();
    auto client = startClient({"--agent", "-c", config.string()}, dir.path());
    // Printed after the standard-output line, which is flushed first.
    ASSERT_TRUE(client->waitForStderr("network world config: ", 30s)) << client->stderrText();
    ASSERT_TRUE(client->waitForStdout(", blocks=", 5s));
    std::this_thread::sleep_for(200ms);

    // "connected to server <name>, protocol=20, snapshot gridItems=<n>, blocks=<m>"
    const std::string out = client->stdoutText();
    const std::size_t start = out.find("connected to server ");
    ASSERT_NE(start, std::string::npos) << out;
    const std::string line = out.substr(start, out.find('\n', start) - start);
    const std::size_t counts = line.find(", protocol=20, snapshot gridItems=");
    ASSERT_NE(counts, std::string::npos) << line;
    const std::string numbers =
        line.substr(counts + std::string(", protocol=20, snapshot gridItems=").size());
    const std::size_t comma = numbers.find(", blocks=");
    ASSERT_NE(comma, std::string::npos) << line;
    const std::string gridItems = numbers.substr(0, comma);
    const std::string blocks = numbers.substr(comma + std::string(", blocks=").size());
    EXPECT_GT(std::stoi(gridItems), 0);
    EXPECT_TRUE(client->waitForStderr(
        "network world config: [8 x 4; 8 x 8]; snapshots=" + gridItems + "; blocks=" + blocks + "\n", 5s))
        << client->stderrText();
    letFramesRun();
    EXPECT_EQ(stop(*client), 0) << client->stderrText();
}

TEST(ClientRun, ClosingTheWindowDuringAStartEndsTheClientPromptly) {
    Mossgrid::Test::LoopbackListener slow;
    TempDir dir;
    ClientToml toml(dir.path());
    toml.networkEnabled = true;
    toml.port = slow.port();
    const fs::path config = toml.write();
    auto client = startClient({"--agent", "-c", config.string()}, dir.path());
    Mossgrid::Test::FramePeer peer = slow.accept(30s);
    peer.readMessage(); // the hello: the client now waits for the answer
    // The answer trickles in, a byte a second, each well within the wait for
    // the server's next bytes: only the bound of the whole handshake could
    // end this start, so a client that ends long before it called it off.
    const auto header =
        Mossgrid::Net::MessageHeader{1024, Mossgrid::Net::toCode(Mossgrid::Net::MessageType::HelloReply)}
            .toNetwork();
    peer.sendBytes({header.begin(), header.end()});
    const auto begin = Clock::now();
    client->signal(SIGTERM);
    std::optional<int> code;
    while (!(code = client->wait(1s)) && Clock::now() - begin < Mossgrid::Client::wholeHandshakeTimeout / 2) {
        try {
            peer.sendBytes({0});
        } catch (const std::system_error&) {
            // The client has closed the connection and is ending.
        }
    }
    EXPECT_EQ(code, 0) << client->stderrText();
}

// Whether the process has ended (a zombie counts: its parent may be gone).
bool processEnded(int pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!fs::exists(stat)) {
        return true;
    }
    const std::string text = TempDir::readFile(stat);
    const std::size_t state = text.rfind(") ");
    return state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

TEST(ClientRun, AKilledClientsLocalServerStopsAndSavesItsWorld) {
    TempDir dir;
    const Mossgrid::Test::ReservedPort reserved;
    const unsigned short port = reserved.port();
    TempDir::writeFile(dir / "local.toml", Mossgrid::Test::smallWorldConfig(port));
    // Tells its process id, then becomes the server.
    const fs::path script = dir / "server.sh";
    TempDir::writeFile(script, "#!/bin/sh\necho $$ > \"" + (dir / "server.pid").string() + "\"\nexec \"" +
                                   Mossgrid::Test::serverProgramPath().string() + "\" --config \"" +
                                   (dir / "local.toml").string() + "\" --world-data \"" +
                                   (dir / "local-world").string() + "\" --log-file \"" +
                                   (dir / "local.log").string() + "\"\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    ClientToml toml(dir.path());
    toml.networkEnabled = true;
    toml.startLocalServer = true;
    toml.localServerCommand = script.string();
    toml.port = port;
    toml.agentPort = Mossgrid::Test::pickFreePort();
    const fs::path config = toml.write();
    auto client = startClient({"--agent", "-c", config.string()}, dir.path());
    ASSERT_TRUE(client->waitForStdout("connected to server ", 60s)) << client->stderrText();
    const int serverPid = std::stoi(TempDir::readFile(dir / "server.pid"));
    ASSERT_FALSE(processEnded(serverPid));

    client->signal(SIGKILL);
    // Generous: on a busy machine a killed process can take many seconds to
    // be gone.
    ASSERT_TRUE(client->wait(120s).has_value());
    const auto deadline = Clock::now() + 120s;
    while (!processEnded(serverPid) && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(processEnded(serverPid));
    EXPECT_TRUE(fs::exists(dir / "local-world" / "header.dat"));
}

} // namespace
