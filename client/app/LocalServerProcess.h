#pragma once

#include "util/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid::Client {

// The dedicated server of a local game, run as a child process, from its
// start to its end: the start, the wait until it listens, the report of its
// own end, and its stop with the wait for its final save. The child runs in
// the client's working directory with the client's environment, reads
// nothing (its standard input is /dev/null), writes to the client's standard
// output and error, and inherits no other descriptor. It gets SIGTERM when
// the thread that started it ends, so it never outlives the client: start it
// from a thread that lives as long as the client (the main thread).
//
// Used by one thread at a time: the start wait may run on another thread
// than the rest, and meanwhile only stopping() may be asked (a stop and a
// start never overlap).
class LocalServerProcess {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Longest wait for a started server to listen: a new default world is
    // generated first.
    static constexpr std::chrono::milliseconds startTimeout{180000};
    // How long a stopped server may take for its final save before it is
    // killed: a new large world's first save alone runs for some 20 s.
    static constexpr std::chrono::milliseconds stopTimeout{180000};

    // A bare program name in a command line is looked for in `programDir`
    // first (by default the directory of the running client). The waits go
    // by `clock`.
    LocalServerProcess();
    explicit LocalServerProcess(std::filesystem::path programDir,
                                Clock clock = std::chrono::steady_clock::now);
    // A running child is asked to stop (SIGTERM) and left to finish its save
    // by itself; this never waits.
    ~LocalServerProcess();
    LocalServerProcess(const LocalServerProcess&) = delete;
    LocalServerProcess& operator=(const LocalServerProcess&) = delete;

    // Starts the program of `commandLine` (see splitCommandLine and
    // findProgram) with the rest of its arguments. Throws std::runtime_error
    // "Local server process is already running" while the previous child
    // runs (also while it saves after a stop), and "Cannot start local server
    // process" when the line names no program or the program cannot be found
    // or executed.
    void start(const std::string& commandLine);

    // Waits until the started child listens on `port`: runs `attempt` (one
    // connection attempt) until it returns, pausing `pause` between attempts
    // while they are refused. Throws the child's exit report as soon as the
    // child has ended (an attempt that got through meanwhile did not reach the
    // child), "The local server did not start listening on port N within
    // 180 s" when attempts are still refused after startTimeout,
    // std::errc::operation_canceled once `cancel` is raised, and any other
    // error of an attempt as it is.
    void waitUntilListening(std::uint16_t port, const std::function<void()>& attempt,
                            std::chrono::milliseconds pause, const std::atomic<bool>& cancel);

    // Whether a child was started and has not ended; does not wait. Reaps a
    // child that has ended.
    bool isRunning();

    // A child was started and not asked to stop: the server of the game, which
    // may have ended by itself since.
    bool started() const { return m_child.pid() > 0 && !m_stopDeadline; }

    // The child's process id; -1 without a child.
    int pid() const { return m_child.pid(); }

    // Once a started child has ended by itself: "The local server stopped ("
    // and how it ended ("exit status N", "signal N (name)") and ")". Empty
    // while it runs, without a child and once it was asked to stop.
    std::string exitReport();

    // Asks the started child to stop (SIGTERM), so that the server saves its
    // world and state files, and gives it stopTimeout for that; does not
    // wait. A child that has ended already is let go at once. Only the first
    // request counts.
    void requestStop();

    // Whether a child asked to stop is still being waited for.
    bool stopping() const { return m_stopDeadline.has_value(); }

    // The stop's step, once a frame while stopping(): reaps a child that has
    // ended and kills (SIGKILL) one that outlasts its deadline; either way
    // the object holds no child any more. True while the child still saves.
    bool updateStop();

private:
    std::filesystem::path m_programDir;
    Clock m_clock;
    Vennick::ChildProcess m_child;
    // Set by a stop request, until the child is gone.
    std::optional<std::chrono::steady_clock::time_point> m_stopDeadline;
};

// Splits a command line into its arguments without a shell: spaces and tabs
// separate arguments, and a double-quoted part is kept whole with its quotes
// removed (`"a b"c` is the one argument `a bc`, `""` an empty one). Nothing
// inside quotes is escaped: a backslash is an ordinary character.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The program a command line names. A name with a slash is taken as it is
// (relative to the working directory). A bare name is looked for in
// `programDir`, then in the directories of `searchPath` (a PATH value; empty
// entries are skipped); in each, a name ending in ".exe" is also tried
// without it, so that the configured default finds the server built beside
// the client. Empty when a bare name names no executable file.
std::filesystem::path findProgram(const std::string& name, const std::filesystem::path& programDir,
                                  std::string_view searchPath);

// Whether a program listens on `port` (any address), so that a local server
// could not take it: the bind a server makes, tried and undone.
bool portInUse(std::uint16_t port);

// The directory of the running program; empty when it cannot be told.
std::filesystem::path runningProgramDirectory();

} // namespace Mossgrid::Client
