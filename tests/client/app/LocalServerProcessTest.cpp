#include "client/app/LocalServerProcess.h"

#include "tests/support/FramePeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Mossgrid::Client::findProgram;
using Mossgrid::Client::LocalServerProcess;
using Mossgrid::Client::splitCommandLine;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

void writeScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    TempDir::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

bool waitUntilEnded(LocalServerProcess& process, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (process.isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string startFailure(LocalServerProcess& process, const std::string& commandLine) {
    try {
        process.start(commandLine);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "started";
}

} // namespace

TEST(LocalServerProcess, CommandLinesSplitAtBlanksOutsideDoubleQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"server", {"server"}},
        {"  server   --port\t7777  ", {"server", "--port", "7777"}},
        {R"("C:\Program Files\server.exe" --config "a b\c.toml")",
         {R"(C:\Program Files\server.exe)", "--config", R"(a b\c.toml)"}},
        {R"(a"b c"d "" x"")", {"ab cd", "", "x"}},
        {R"(--log-file "open ended)", {"--log-file", "open ended"}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(splitCommandLine(testCase.line), testCase.args) << testCase.line;
    }
}

TEST(LocalServerProcess, ABareProgramNameIsLookedForBesideTheClientThenOnThePath) {
    TempDir dir;
    writeScript(dir / "client/mossgrid_server", "");
    writeScript(dir / "bin/tool", "");
    writeScript(dir / "bin/mossgrid_server", "");
    TempDir::writeFile(dir / "client/plain", ""); // not executable
    fs::create_directories(dir / "client/folder");
    const fs::path client = dir / "client";
    const std::string path = ":" + (dir / "nowhere").string() + "::" + (dir / "bin").string();

    struct Case {
        std::string name;
        fs::path found;
    };
    const Case cases[] = {
        // The server built beside the client wins over one on the path.
        {"mossgrid_server", client / "mossgrid_server"},
        {"mossgrid_server.exe", client / "mossgrid_server"},
        {"tool", dir / "bin/tool"},
        {"tool.exe", dir / "bin/tool"},
        {"plain", {}},
        {"folder", {}},
        {"missing", {}},
        {".exe", {}},
        {"", {}},
        // A name with a slash is taken as it is.
        {"./mossgrid_server", "./mossgrid_server"},
        {"/no/such/server", "/no/such/server"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(findProgram(testCase.name, client, path), testCase.found) << testCase.name;
    }
    EXPECT_EQ(findProgram("mossgrid_server.exe", {}, path), dir / "bin/mossgrid_server");
}

TEST(LocalServerProcess, AProgramThatCannotBeStartedFailsWithoutAChild) {
    TempDir dir;
    TempDir::writeFile(dir / "not-executable", "#!/bin/sh\n");
    LocalServerProcess process(dir.path());
    for (const std::string& line :
         {std::string("no-such-mossgrid-program --port 1"), std::string("/no/such/dir/server"),
          quoted(dir / "not-executable"), quoted(dir.path()), std::string(), std::string("  "),
          std::string("\"\" --port 1")}) {
        EXPECT_EQ(startFailure(process, line), "Cannot start local server process") << line;
        EXPECT_FALSE(process.isRunning());
    }
    process.stop();
}

TEST(LocalServerProcess, QuotedPathsWithSpacesReachTheProgramWhole) {
    TempDir dir;
    const fs::path script = dir / "with space/my server.sh";
    writeScript(script, "out=\"$1\"; shift; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    const fs::path output = dir / "out put/args.txt";
    fs::create_directories(output.parent_path());

    LocalServerProcess process;
    process.start(quoted(script) + " " + quoted(output) +
                  R"( plain "two  words" a"b c"d "" 'single' back\slash)");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    EXPECT_EQ(TempDir::readFile(output), "[plain]\n[two  words]\n[ab cd]\n[]\n['single']\n[back\\slash]\n");
}

TEST(LocalServerProcess, TheChildInheritsNoDescriptorOfTheClient) {
    TempDir dir;
    // A descriptor opened without close-on-exec, as libraries sometimes do.
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 0);
    const int inherited = ::fcntl(open, F_DUPFD, 200);
    ::close(open);
    ASSERT_GE(inherited, 200);

    const fs::path output = dir / "fds.txt";
    LocalServerProcess process;
    process.start("/bin/sh -c \"if [ -e /proc/self/fd/" + std::to_string(inherited) +
                  " ]; then echo inherited; else echo none; fi > '" + output.string() +
                  "'; read line && echo input >> '" + output.string() + "'\"");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    ::close(inherited);
    EXPECT_EQ(TempDir::readFile(output), "none\n");
}

TEST(LocalServerProcess, OneChildAtATime) {
    LocalServerProcess process;
    process.start("/bin/sleep 30");
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(startFailure(process, "/bin/true"), "Local server process is already running");
    process.stop();
    EXPECT_FALSE(process.isRunning());

    // Once the child has ended, the next one may start; stopping an ended
    // child does nothing more.
    process.start("/bin/true");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    process.start("/bin/true");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    process.stop();
    process.stop();
}

TEST(LocalServerProcess, AChildIgnoringTheStopRequestIsKilledAfterTheTimeout) {
    TempDir dir;
    const fs::path ready = dir / "ready";
    LocalServerProcess process;
    process.start("/bin/sh -c \"trap '' TERM; touch '" + ready.string() + "'; exec /bin/sleep 60\"");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(process.isRunning());
    const auto begin = std::chrono::steady_clock::now();
    process.stop(300ms);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_FALSE(process.isRunning());
}

TEST(LocalServerProcess, ADestroyedProcessAsksItsChildToStopAndLeavesItToFinish) {
    TempDir dir;
    const fs::path ready = dir / "ready";
    const fs::path saved = dir / "saved";
    {
        LocalServerProcess process;
        // Saving takes a while after the stop request.
        process.start("/bin/sh -c \"trap 'sleep 1; touch " + saved.string() + "; exit 0' TERM; touch '" +
                      ready.string() + "'; while true; do sleep 0.05; done\"");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(process.isRunning());
    }
    EXPECT_FALSE(fs::exists(saved));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(saved) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fs::exists(saved));
}

TEST(LocalServerProcess, HowTheChildEndedIsToldInWords) {
    LocalServerProcess process;
    EXPECT_EQ(process.exitDescription(), "");
    process.start("/bin/sh -c \"exit 3\"");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    EXPECT_EQ(process.exitDescription(), "exit status 3");
    process.start("/bin/sleep 30");
    process.requestStop();
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    EXPECT_EQ(process.exitDescription(), "signal 15 (Terminated)");
}

TEST(LocalServerProcess, TheRealServerStopsGracefullyAndSavesItsState) {
    TempDir dir;
    const fs::path worldData = dir / "local world-data";
    // The built server beside the "client", under the configured default name.
    LocalServerProcess process{fs::path(MOSSGRID_BINARY_DIR)};
    unsigned short port = 0;
    for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
        const unsigned short candidate = Mossgrid::Test::pickFreePort();
        TempDir::writeFile(dir / "local server.toml", Mossgrid::Test::smallWorldConfig(candidate));
        process.start("mossgrid_server.exe --config " + quoted(dir / "local server.toml") + " --port " +
                      std::to_string(candidate) + " --world-data " + quoted(worldData) + " --log-file " +
                      quoted(dir / "local server.log") + " --survival-enabled false");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (process.isRunning() && std::chrono::steady_clock::now() < deadline) {
            if (accepts(candidate)) {
                port = candidate;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Another program may have taken the port in between: try another.
    }
    ASSERT_NE(port, 0) << "the local server did not come up";

    const auto begin = std::chrono::steady_clock::now();
    process.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(accepts(port));
    for (const char* stateFile :
         {"player-state.toml", "plant-state.toml", "weather-state.toml", "world-time.toml"}) {
        EXPECT_TRUE(fs::exists(worldData / stateFile)) << stateFile;
    }
    EXPECT_TRUE(fs::exists(worldData / "header.dat"));
    EXPECT_TRUE(fs::exists(dir / "local server.log"));
}

TEST(LocalServerProcess, APortIsInUseWhileAProgramListensOnIt) {
    std::uint16_t port = 0;
    {
        Mossgrid::Test::LoopbackListener listener;
        port = listener.port();
        EXPECT_TRUE(Mossgrid::Client::portInUse(port));
    }
    EXPECT_FALSE(Mossgrid::Client::portInUse(port));
}
