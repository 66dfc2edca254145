/*
 * Tests `LocalServerProcess`, which starts the local server from one command line, waits until it
 * listens and stops it, along with `splitCommandLine`, `findProgram` and `portInUse`. Most
 * children are small shell scripts that report their progress through files ("ready", "got-term")
 * and block on fifos, so each test decides when its child ends. Several tests pass in a clock and
 * move a local time point by hand, which crosses deadlines such as `stopTimeout` without waiting.
 * A stop is `requestStop` followed by `updateStop` until it returns false, as `stopAndReap` does;
 * `reaped` and `kill(pid, 0)` then check what is left of the child.
 */
#include "client/app/LocalServerProcess.h"

#include "tests/support/FramePeer.h"
#include "tests/support/ReservedPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using Mossgrid::Client::findProgram;
using Mossgrid::Client::LocalServerProcess;
using Mossgrid::Client::splitCommandLine;
using Mossgrid::Test::acceptsOnLoopback;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Double quotes keep a path with spaces, such as "with space/my server.sh", as one argument once
// the command line is split.
std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Owner read, write and execute are added to the file's existing permissions, so the child can run
// it through its #! line.
void writeScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    TempDir::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Polls every 10 ms and returns false if the child is still running at the bound, so an ASSERT can
// end the test instead of letting it hang.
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

bool waitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs a stop as the frame loop does, until the child is gone (reaped).
void stopAndReap(LocalServerProcess& process) {
    process.requestStop();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (process.updateStop()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the child did not end";
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Whether `pid` was reaped: it is no child of this process any more.
bool reaped(int pid) {
    // For a pid that has already been reaped, waitpid fails with ECHILD; a child still running
    // would give 0, and an unreaped zombie would give its pid.
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A stand-in server in `dir`: writes "ready" once it runs and, on SIGTERM,
// "got-term"; then it "saves" until the test writes a line to the fifo "go",
// and exits with status 0.
std::string savingServer(const TempDir& dir) {
    // The fifo must exist before the script starts, because the trap's `read line < go` opens it
    // and blocks there until the test writes to it.
    EXPECT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
    const fs::path script = dir / "saving-server.sh";
    // sleep runs in the background and the shell waits on it, because sh runs a trap only after a
    // foreground command returns, whereas `wait` is cut short by the signal.
    writeScript(script, "cd '" + dir.path().string() +
                            "'\n"
                            "sleep 1000 & sleeper=$!\n"
                            "trap 'kill $sleeper; touch got-term; read line < go; exit 0' TERM\n"
                            "touch ready\n"
                            "wait $sleeper\n");
    return quoted(script);
}

// Lets a saving server finish.
void letFinish(const TempDir& dir) {
    // The line ends the trap's read, so the script goes on to `exit 0`.
    TempDir::writeFile(dir / "go", "\n");
}

// A start that succeeds returns "started", so it shows up in EXPECT_EQ as a string that does not
// match.
std::string startFailure(LocalServerProcess& process, const std::string& commandLine) {
    try {
        process.start(commandLine);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "started";
}

} // namespace

// Blanks are spaces and tabs; quotes are removed and the pieces around them join, so a"b c"d
// becomes "ab cd", "" gives an empty argument, backslashes stay as they are, and an unclosed quote
// runs to the end.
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
    // The search path has empty entries and a directory that does not exist before "bin"; the
    // cases below still find "bin/tool" through it.
    const std::string path = ":" + (dir / "nowhere").string() + "::" + (dir / "bin").string();

    struct Case {
        std::string name;
        fs::path found;
    };
    // An empty expected path means nothing was found: a file without execute permission, a
    // directory, and an empty or ".exe"-only name all give that. A trailing ".exe" is dropped
    // before the search.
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
    // With an empty client directory, only the search path is looked at.
    EXPECT_EQ(findProgram("mossgrid_server.exe", {}, path), dir / "bin/mossgrid_server");
}

// The same object is used for every line, so each failed start also leaves it free to try again,
// with no child and `pid` at -1.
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
        EXPECT_EQ(process.pid(), -1);
    }
}

// The script writes each argument after the first into the file the first one names, one per line
// in brackets; single quotes and backslashes reach it as plain characters.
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

// F_DUPFD gives a copy at number 200 or above without close-on-exec, at a number the child would
// not otherwise have open.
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
    // The file has no "input" line either, so the child's read got no line from its standard
    // input.
    EXPECT_EQ(TempDir::readFile(output), "none\n");
}

TEST(LocalServerProcess, OneChildAtATime) {
    TempDir dir;
    LocalServerProcess process;
    process.start(savingServer(dir));
    ASSERT_TRUE(waitForFile(dir / "ready"));
    EXPECT_TRUE(process.isRunning());
    // The second start is refused, so "/bin/true" never runs.
    EXPECT_EQ(startFailure(process, "/bin/true"), "Local server process is already running");
    // Also while it saves after a stop request (it saves until let finish).
    process.requestStop();
    ASSERT_TRUE(process.stopping());
    ASSERT_TRUE(waitForFile(dir / "got-term"));
    EXPECT_EQ(startFailure(process, "/bin/true"), "Local server process is already running");
    letFinish(dir);
    stopAndReap(process);
    EXPECT_FALSE(process.isRunning());

    // Once the child has ended, the next one may start; stopping an ended
    // child lets it go at once.
    process.start("/bin/true");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    process.start("/bin/true");
    ASSERT_TRUE(waitUntilEnded(process, 10s));
    process.requestStop();
    EXPECT_FALSE(process.stopping());
    EXPECT_EQ(process.pid(), -1);
}

TEST(LocalServerProcess, TheStartWaitEndsWhenTheChildListensOrEndsOrAtItsBound) {
    // Waits, without reaping, until the child has ended.
    const auto untilEnded = [](int pid) {
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    };
    const auto refused = [] { throw std::system_error(std::make_error_code(std::errc::connection_refused)); };
    TempDir dir;
    // A child that exits with status 4 once a line reaches the fifo "exit":
    // it ends exactly when a case says so.
    ASSERT_EQ(::mkfifo((dir / "exit").c_str(), 0600), 0);
    const std::string exitsWhenTold = "/bin/sh -c \"read line < '" + (dir / "exit").string() + "'; exit 4\"";
    const auto tellToExit = [&](int pid) {
        TempDir::writeFile(dir / "exit", "\n");
        untilEnded(pid);
    };
    struct Case {
        const char* name;
        std::string commandLine;
        // Whether the child has ended before the wait starts.
        bool endedBefore;
        // One connection attempt; `now` is the clock the waits go by.
        std::function<void(int attempt, int pid, std::chrono::steady_clock::time_point& now)> attempt;
        std::string error;
        int attempts;
    };
    const Case cases[] = {
        {"listens at the third attempt", "/bin/sleep 1000", false,
         [&](int attempt, int, auto&) {
             if (attempt < 3) {
                 refused();
             }
         },
         "", 3},
        {"has exited before the first attempt", exitsWhenTold, true, [&](int, int, auto&) {},
         "The local server stopped (exit status 4)", 0},
        {"exits while it is refused", exitsWhenTold, false,
         [&](int, int pid, auto&) {
             tellToExit(pid);
             refused();
         },
         "The local server stopped (exit status 4)", 1},
        {"something else answers once it has ended", "/bin/sleep 1000", false,
         [&](int, int pid, auto&) {
             ::kill(pid, SIGKILL);
             untilEnded(pid);
         },
         "The local server stopped (signal 9 (Killed))", 1},
        {"never listens", "/bin/sleep 1000", false,
         [&](int, int, auto& now) {
             // The bound is 180 s: after three attempts the clock stands at 183 s, past the bound,
             // while after two it is only at 122 s.
             now += 61s;
             refused();
         },
         "The local server did not start listening on port 7790 within 180 s", 3},
        {"fails otherwise", "/bin/sleep 1000", false,
         [&](int, int, auto&) { throw std::system_error(std::make_error_code(std::errc::timed_out)); },
         std::make_error_code(std::errc::timed_out).message(), 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::chrono::steady_clock::time_point now{};
        // No client directory, and the clock reads `now`, which the attempts move forward.
        LocalServerProcess process({}, [&now] { return now; });
        process.start(testCase.commandLine);
        const int pid = process.pid();
        if (testCase.endedBefore) {
            tellToExit(pid);
        }
        const std::atomic<bool> cancel{false};
        int attempts = 0;
        std::string error;
        try {
            // A 0 ms delay between attempts, and `cancel` stays false, so the outcome depends only
            // on the child and the attempts.
            process.waitUntilListening(7790, [&] { testCase.attempt(++attempts, pid, now); }, 0ms, cancel);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, testCase.error);
        EXPECT_EQ(attempts, testCase.attempts);
        // Every case ends with a stop, which reaps the child, including the ones left unreaped by
        // `untilEnded`.
        stopAndReap(process);
        EXPECT_TRUE(reaped(pid));
    }
}

TEST(LocalServerProcess, AStoppedServerIsWaitedForUntilItHasSaved) {
    TempDir dir;
    std::chrono::steady_clock::time_point now{};
    LocalServerProcess process({}, [&now] { return now; });
    process.start(savingServer(dir));
    const int pid = process.pid();
    ASSERT_TRUE(waitForFile(dir / "ready"));
    EXPECT_TRUE(process.started());
    EXPECT_EQ(process.exitReport(), "");

    process.requestStop();
    // The second call changes nothing; the deadline still counts from the first one.
    process.requestStop(); // only the first counts
    EXPECT_TRUE(process.stopping());
    EXPECT_FALSE(process.started());
    ASSERT_TRUE(waitForFile(dir / "got-term"));
    // It saves until the test lets it finish, up to the deadline.
    EXPECT_TRUE(process.updateStop());
    // 1 ms short of `stopTimeout`, the child is still waited for rather than killed.
    now += LocalServerProcess::stopTimeout - 1ms;
    EXPECT_TRUE(process.updateStop());
    // A stopped server's end is no news.
    EXPECT_EQ(process.exitReport(), "");

    letFinish(dir);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // After `letFinish` the script exits by itself, and `updateStop` reaps it; the loop is bounded
    // by the real clock, not the injected one.
    while (process.updateStop() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(process.stopping());
    EXPECT_EQ(process.pid(), -1);
    EXPECT_TRUE(reaped(pid));
}

// A child that ignores the stop request is killed once `stopTimeout` has passed on the injected
// clock.
TEST(LocalServerProcess, AServerStillSavingAtTheDeadlineIsKilled) {
    TempDir dir;
    std::chrono::steady_clock::time_point now{};
    LocalServerProcess process({}, [&now] { return now; });
    // Ignores the request; sleep inherits that.
    process.start("/bin/sh -c \"trap '' TERM; touch '" + (dir / "ready").string() + "'; exec sleep 1000\"");
    const int pid = process.pid();
    ASSERT_TRUE(waitForFile(dir / "ready"));
    process.requestStop();
    EXPECT_TRUE(process.updateStop());
    // Exactly at `stopTimeout`, `updateStop` kills and reaps the child and returns false.
    now += LocalServerProcess::stopTimeout;
    EXPECT_FALSE(process.updateStop());
    EXPECT_FALSE(process.stopping());
    EXPECT_EQ(process.pid(), -1);
    // Killed and reaped: gone long before its sleep would end.
    EXPECT_EQ(::kill(pid, 0), -1);
    // ESRCH means no such process remains, not even an unreaped zombie.
    EXPECT_EQ(errno, ESRCH);
}

// When the object is destroyed, it sends the stop request but does not wait; the test collects the
// child itself with waitpid afterwards.
TEST(LocalServerProcess, ADestroyedProcessAsksItsChildToStopAndLeavesItToFinish) {
    TempDir dir;
    int pid = -1;
    {
        LocalServerProcess process;
        process.start(savingServer(dir));
        pid = process.pid();
        ASSERT_TRUE(waitForFile(dir / "ready"));
    }
    ASSERT_TRUE(waitForFile(dir / "got-term"));
    // Still saving: nothing waited for it or killed it.
    EXPECT_EQ(::kill(pid, 0), 0);
    letFinish(dir);
    int status = 0;
    // The child is still a child of this process, so waitpid here gets its status: exit 0 after
    // saving.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Runs the built server with paths that contain spaces, waits until it accepts connections on
// loopback, stops it, and checks for the files it saves.
TEST(LocalServerProcess, TheRealServerStopsGracefullyAndSavesItsState) {
    TempDir dir;
    const fs::path worldData = dir / "local world-data";
    const Mossgrid::Test::ReservedPort reserved;
    const unsigned short port = reserved.port();
    TempDir::writeFile(dir / "local server.toml", Mossgrid::Test::smallWorldConfig(port));
    // The built server beside the "client", under the configured default name.
    LocalServerProcess process{fs::path(MOSSGRID_BINARY_DIR)};
    process.start("mossgrid_server.exe --config " + quoted(dir / "local server.toml") + " --port " +
                  std::to_string(port) + " --world-data " + quoted(worldData) + " --log-file " +
                  quoted(dir / "local server.log") + " --survival-enabled false");
    const std::atomic<bool> cancel{false};
    // Tries every 20 ms; a refused connection is reported as connection_refused, so the wait keeps
    // trying up to its bound.
    process.waitUntilListening(
        port,
        [&] {
            if (!acceptsOnLoopback(port)) {
                throw std::system_error(std::make_error_code(std::errc::connection_refused));
            }
        },
        20ms, cancel);

    stopAndReap(process);
    // The port is closed once the stop has been reaped, so the server has ended rather than only
    // being asked to.
    EXPECT_FALSE(acceptsOnLoopback(port));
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
        // The port counts as in use only while the listener exists; after its scope it is free
        // again.
        Mossgrid::Test::LoopbackListener listener;
        port = listener.port();
        EXPECT_TRUE(Mossgrid::Client::portInUse(port));
    }
    EXPECT_FALSE(Mossgrid::Client::portInUse(port));
}
