// The server program run as a process: its command line, its configuration
// failures, the banner and the stop by signal.

#include "net/Messages.h"
#include "server/config/ServerConfigFile.h"
#include "tests/support/FramePeer.h"
#include "tests/support/PlayerPeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Mossgrid::Test::acceptsOnLoopback;
using Mossgrid::Test::PlayerPeer;
using Mossgrid::Test::ServerProcess;
using Mossgrid::Test::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto ProcessTimeout = 60s;

// The world host's state files that every stop writes.
const std::vector<std::string> StateFiles = {"player-state.toml", "plant-state.toml", "weather-state.toml",
                                             "world-time.toml"};

// The last line of a text that ends in a newline, without it.
std::string lastLine(const std::string& text) {
    if (text.empty()) {
        return "";
    }
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1));
}

struct Outcome {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

Outcome runToEnd(const std::vector<std::string>& args, const fs::path& dir) {
    ServerProcess process(args, dir);
    Outcome outcome;
    outcome.exitCode = process.wait(ProcessTimeout);
    outcome.out = process.stdoutText();
    outcome.err = process.stderrText();
    return outcome;
}

// What the server says when another program has its port.
std::string inUseMessage(const std::string& address, unsigned short port) {
    return "Exception: Cannot listen on " + address + ":" + std::to_string(port) +
           ": the port is in use by another program (another server?); stop it or choose another port with "
           "--port or [network] port";
}

// 0 when an IPv4 socket without address reuse binds address:port (released
// at once), else the error.
int bindsWithoutReuse(const std::string& address, unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    const int result = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

bool isEmptyDir(const fs::path& dir) {
    return fs::directory_iterator(dir) == fs::directory_iterator();
}

struct BadCommandLine {
    std::vector<std::string> args;
    std::string message;
};

} // namespace

TEST(ServerProgram, RefusesABadCommandLineBeforeTouchingAnything) {
    const std::vector<BadCommandLine> cases = {
        {{"--port"}, "Missing value after --port"},
        {{"--config"}, "Missing value after --config"},
        {{"-c", "a.toml", "--world-data"}, "Missing value after --world-data"},
        {{"-x", "1"}, "Unknown argument: -x"},
        {{"-x"}, "Unknown argument: -x"},
        {{"--config=a.toml"}, "Unknown argument: --config=a.toml"},
        {{"-C", "a.toml"}, "Unknown argument: -C"},
        // The unknown option is found after a complete pair.
        {{"-c", "a.toml", "--bogus", "1"}, "Unknown argument: --bogus"},
        {{"--port", "0"}, "Port must be between 1 and 65535"},
        {{"--port", "65536"}, "Port must be between 1 and 65535"},
        {{"--port", "-5"}, "Port must be between 1 and 65535"},
        {{"--port", "abc"}, "stol"},
        {{"--port", ""}, "stol"},
        // The value is taken as it is, even when it looks like an option.
        {{"--port", "--config"}, "stol"},
        // Outside 32 bits, although a 64-bit long holds them.
        {{"--port", "99999999999"}, "stol"},
        {{"--port", "2147483648"}, "stol"},
        {{"--port", "-2147483649"}, "stol"},
        {{"--port", "2147483647"}, "Port must be between 1 and 65535"},
        {{"--survival-enabled", "yes"}, "Invalid survival setting: yes"},
        {{"--survival-enabled", "TRUE"}, "Invalid survival setting: TRUE"},
        // A later bad pair fails even after good ones.
        {{"--port", "8080", "--survival-enabled", "on", "--port", "0"}, "Port must be between 1 and 65535"},
    };
    for (const BadCommandLine& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += "[" + a + "] ";
        }
        SCOPED_TRACE(shown);
        TempDir dir;
        const Outcome outcome = runToEnd(c.args, dir.path());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "Exception: " + c.message + "\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(isEmptyDir(dir.path()));
    }
}

TEST(ServerProgram, WritesTheDefaultConfigurationWhenTheFileIsMissing) {
    TempDir dir;
    TempDir reference;
    Mossgrid::Server::writeDefaultServerConfig((reference / "server.toml").string());

    // The overridden log file cannot be opened, so the server ends right
    // after loading its configuration, without generating the default world.
    const Outcome outcome = runToEnd({"--log-file", "missing-dir/server.log"}, dir.path());

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err.rfind("Exception: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out.find("listening"), std::string::npos);
    ASSERT_TRUE(fs::exists(dir / "server.toml"));
    EXPECT_EQ(TempDir::readFile(dir / "server.toml"), TempDir::readFile(reference / "server.toml"));
    EXPECT_EQ(fs::file_size(dir / "server.toml"), 2499u);
}

TEST(ServerProgram, ReportsConfigurationFailuresWithTheirTexts) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
        bool prefixOnly = false;
    };
    const std::vector<Case> cases = {
        {"config in a missing directory",
         {"-c", "missing/server.toml"},
         {},
         "Cannot create config file: missing/server.toml"},
        {"file that does not parse",
         {},
         {{"server.toml", "[network\n"}},
         "Cannot parse config file 'server.toml': ",
         true},
        // The file is checked before the override is applied.
        {"survival override over an invalid file",
         {"--survival-enabled", "on"},
         {{"server.toml", "[survival]\ndrink_serving_ml = 3000\n"}},
         "Invalid [survival] configuration in 'server.toml'"},
        // The last -c/--config wins: a.toml is never looked at.
        {"last config option wins",
         {"-c", "a.toml", "--config", "b.toml"},
         {{"b.toml", "[weather]\nquantity_per_deposition = 0\n"}},
         "Invalid [weather] configuration in 'b.toml'"},
        {"first failing section is reported",
         {},
         {{"server.toml",
           "[activity]\nforeground_radius_regions = 15\n[survival]\ndrink_serving_ml = 3000\n"}},
         "Invalid [activity] configuration in 'server.toml'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, content] : c.files) {
            TempDir::writeFile(dir / name, content);
        }
        const Outcome outcome = runToEnd(c.args, dir.path());
        EXPECT_EQ(outcome.exitCode, 1);
        if (c.prefixOnly) {
            EXPECT_EQ(outcome.err.rfind("Exception: " + c.message, 0), 0u) << outcome.err;
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        } else {
            EXPECT_EQ(outcome.err, "Exception: " + c.message + "\n");
        }
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(fs::exists(dir / "a.toml"));
        EXPECT_FALSE(fs::exists(dir / "world-data"));
    }
}

TEST(ServerProgram, StopsOnSigintAndSigtermAfterSavingItsState) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        auto server = Mossgrid::Test::startSmallServer(
            dir.path(), "",
            {"--world-data", "other-world", "--log-file", "other.log", "--survival-enabled", "on"});
        ServerProcess& process = *server.process;

        // The overrides replace the file's paths.
        EXPECT_TRUE(fs::exists(dir / "other.log"));
        EXPECT_TRUE(fs::is_directory(dir / "other-world"));
        EXPECT_FALSE(fs::exists(dir / "server.log"));
        EXPECT_FALSE(fs::exists(dir / "world-data"));

        ASSERT_TRUE(process.signal(signalNumber));
        EXPECT_EQ(process.wait(ProcessTimeout), 0);
        const std::string banner =
            "Mossgrid server listening on 127.0.0.1:" + std::to_string(server.port) + "\n";
        const std::string out = process.stdoutText();
        const std::size_t bannerAt = out.find(banner);
        ASSERT_NE(bannerAt, std::string::npos) << out;
        EXPECT_EQ(out.substr(bannerAt + banner.size()),
                  "Stopping server by signal " + std::to_string(signalNumber) + "\n");
        EXPECT_EQ(process.stderrText().find("Exception"), std::string::npos) << process.stderrText();
        // The world files are written by the saver on the way out.
        EXPECT_TRUE(fs::exists(dir / "other-world" / "header.dat"));
        for (const std::string& stateFile : StateFiles) {
            EXPECT_TRUE(fs::exists(dir / "other-world" / stateFile)) << stateFile;
        }
    }
}

TEST(ServerProgram, ExitsWithOneWithoutBannerWhenTheBindFails) {
    // Hold the port with a listening socket of our own.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const unsigned short port = ntohs(address.sin_port);

    struct Case {
        std::string name;
        std::string bindAddress;
        std::string messageStart;
    };
    const std::vector<Case> cases = {
        {"port taken", "127.0.0.1", inUseMessage("127.0.0.1", port)},
        // A documentation address, on no interface of this host.
        {"address of another host", "192.0.2.1",
         "Exception: Cannot listen on 192.0.2.1:" + std::to_string(port) +
             ": Cannot assign requested address"},
        {"address that does not parse", "localhost", "Exception: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bindAddress == "192.0.2.1" && bindsWithoutReuse(c.bindAddress, 0) == 0) {
            // A host that allows binding foreign addresses.
            continue;
        }
        TempDir dir;
        std::string config = Mossgrid::Test::smallWorldConfig(port);
        config.replace(config.find("127.0.0.1"), 9, c.bindAddress);
        TempDir::writeFile(dir / "server.toml", config);
        const Outcome outcome = runToEnd({}, dir.path());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(lastLine(outcome.err).rfind(c.messageStart, 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        // The bind is tried before anything of the world is made or written:
        // only the world data's lock file is there.
        EXPECT_FALSE(fs::exists(dir / "server.log"));
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir / "world-data")) {
            entries.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(entries, std::vector<std::string>{"server.lock"});
    }
    ::close(holder);
}

// The port is the server's from its check on: while it generates a new world
// (held there, stopped by a signal), a second server on the port fails at
// once, and the first then listens. Also right after an orderly stop with a
// client connected, whose closed connections wait out their close on the port.
TEST(ServerProgram, ThePortStaysTakenWhileANewWorldIsGenerated) {
    for (const bool quickRestart : {false, true}) {
        SCOPED_TRACE(quickRestart ? "a quick restart" : "a free port");
        TempDir earlierDir;
        TempDir firstDir;
        TempDir secondDir;
        unsigned short port = 0;
        if (!quickRestart) {
            port = Mossgrid::Test::pickFreePort();
        } else {
            Mossgrid::Test::StartedServer earlier = Mossgrid::Test::startSmallServer(earlierDir.path());
            port = earlier.port;
            PlayerPeer player(port);
            player.join("player", "uuid-player");
            ASSERT_TRUE(earlier.process->signal(SIGTERM));
            ASSERT_TRUE(player.peer.waitForEnd());
            player.peer.close();
            ASSERT_EQ(earlier.process->wait(ProcessTimeout), 0) << earlier.process->stderrText();
            // The server closed first, so its ends are the ones that wait.
            ASSERT_EQ(bindsWithoutReuse("127.0.0.1", port), EADDRINUSE);
        }
        // A new world that takes a while to generate, so that the first is
        // held before it listens.
        std::string config = Mossgrid::Test::smallWorldConfig(port);
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"grid_item_size_xz = 8", "grid_item_size_xz = 16"},
                 {"grid_item_size_y = 8", "grid_item_size_y = 16"},
                 {"size_xz_blocks = 64", "size_xz_blocks = 384"},
                 {"\"flatGrass\"", "\"simplexNoise\""}}) {
            config.replace(config.find(from), from.size(), to);
        }
        TempDir::writeFile(firstDir / "server.toml", config);
        TempDir::writeFile(secondDir / "server.toml", Mossgrid::Test::smallWorldConfig(port));

        ServerProcess first({}, firstDir.path());
        ASSERT_TRUE(first.waitForStdout("creating new world", ProcessTimeout)) << first.stderrText();
        ASSERT_TRUE(first.signal(SIGSTOP));
        ASSERT_FALSE(acceptsOnLoopback(port)) << "the first server listened before it was held";
        const Outcome second = runToEnd({}, secondDir.path());
        ASSERT_TRUE(first.signal(SIGCONT));
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_EQ(lastLine(second.err), inUseMessage("127.0.0.1", port)) << second.err;
        EXPECT_EQ(second.out, "");
        EXPECT_TRUE(first.waitForStdout("listening", ProcessTimeout)) << first.stderrText();
        EXPECT_TRUE(acceptsOnLoopback(port));
        // Its world need not be saved: killed on the way out.
    }
}

TEST(ServerProgram, ASecondServerOnTheSameWorldDataFailsAtOnceAndTouchesNothing) {
    TempDir dir;
    auto first = Mossgrid::Test::startSmallServer(dir.path());
    const fs::path world = dir / "world-data";
    const auto deadline = std::chrono::steady_clock::now() + ProcessTimeout;
    while (!fs::exists(world / "header.dat") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(world / "header.dat"));
    // Every file of the first server, with its content and time.
    const auto snapshot = [&] {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                files[entry.path().string()] = {TempDir::readFile(entry.path()), entry.last_write_time()};
            }
        }
        return files;
    };
    const auto before = snapshot();
    ASSERT_TRUE(before.count((dir / "server.log").string()));

    // Same configuration, same world data, another port.
    const Outcome second = runToEnd({"--port", std::to_string(Mossgrid::Test::pickFreePort())}, dir.path());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "Exception: World data directory 'world-data' is in use by another server\n");
    EXPECT_EQ(second.out, "");
    EXPECT_TRUE(snapshot() == before);

    // The first one goes on; once it has stopped the directory is free again.
    ASSERT_TRUE(first.process->signal(SIGTERM));
    EXPECT_EQ(first.process->wait(ProcessTimeout), 0);
    auto third = Mossgrid::Test::startSmallServer(dir.path());
    EXPECT_NE(third.process->stdoutText().find("listening"), std::string::npos);
}

TEST(ServerProgram, AKillDuringTheFirstSaveLeavesNoHalfWorldBehind) {
    TempDir dir;
    // 24 x 24 grid items of grass: a first save that takes a moment.
    std::string config = Mossgrid::Test::smallWorldConfig(Mossgrid::Test::pickFreePort());
    config.replace(config.find("size_xz_blocks = 64"), 19, "size_xz_blocks = 192");
    TempDir::writeFile(dir / "server.toml", config);
    const fs::path world = dir / "world-data";
    const auto gridFiles = [&] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(world / "grid")) {
            ++count;
        }
        return count;
    };

    {
        ServerProcess first({}, dir.path());
        ASSERT_TRUE(first.waitForStdout("listening", ProcessTimeout)) << first.stderrText();
        // Killed once the first grid files are there.
        const auto deadline = std::chrono::steady_clock::now() + ProcessTimeout;
        while (gridFiles() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        first.signal(SIGKILL);
        first.wait(ProcessTimeout);
    }
    const bool headerAfterKill = fs::exists(world / "header.dat");
    const std::size_t filesAfterKill = gridFiles();

    // The next start takes a directory without a header for no world.
    ServerProcess second({}, dir.path());
    ASSERT_TRUE(second.waitForStdout("listening", ProcessTimeout)) << second.stderrText();
    EXPECT_EQ(second.stdoutText().find("creating new world") != std::string::npos, !headerAfterKill);
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(ProcessTimeout), 0);
    ASSERT_TRUE(fs::exists(world / "header.dat"));
    EXPECT_EQ(gridFiles(), 24u * 24u);
    // A header was only ever there with the whole world beside it.
    if (headerAfterKill) {
        EXPECT_EQ(filesAfterKill, 24u * 24u);
    }
}

TEST(ServerProgram, AFinalSaveThatCannotWriteEverythingSaysSoAndFails) {
    TempDir dir;
    auto server = Mossgrid::Test::startSmallServer(dir.path());
    const fs::path world = dir / "world-data";
    // The new world's first save is complete once its header is there.
    const auto deadline = std::chrono::steady_clock::now() + ProcessTimeout;
    while (!fs::exists(world / "header.dat") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(world / "header.dat"));

    // From now on grid items and objects have nowhere to go, and the player
    // states cannot replace what stands in their place.
    fs::remove_all(world / "tmp");
    fs::remove(world / "player-state.toml");
    fs::create_directories(world / "player-state.toml" / "in-the-way");
    // A player's spawn platform changes grid items.
    Mossgrid::Test::FramePeer peer = Mossgrid::Test::FramePeer::connect(server.port);
    Mossgrid::Net::Hello hello;
    hello.protocolVersion = Mossgrid::Net::ProtocolVersion;
    hello.profile.uuid = "uuid-late";
    peer.sendMessage(Mossgrid::Net::encodeHello(hello));
    while (peer.readMessage().type !=
           Mossgrid::Net::toCode(Mossgrid::Net::MessageType::InitialStateComplete)) {
    }

    ASSERT_TRUE(server.process->signal(SIGTERM));
    EXPECT_EQ(server.process->wait(ProcessTimeout), 1);
    const std::string err = server.process->stderrText();
    const std::string start = "Final save incomplete: could not write ";
    const std::size_t at = err.find(start);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at + start.size(), err.find('\n', at) - at - start.size());
    // "<n> grid items, <m> objects and 1 state file"
    EXPECT_GT(std::stoul(line), 0u) << line;
    EXPECT_NE(line.find(" grid item"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(" and 1 state file").size()), " and 1 state file")
        << line;
}
