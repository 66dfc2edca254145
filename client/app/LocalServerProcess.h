#pragma once

#include "util/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid::Client {

// The dedicated server of a local game, run as a child process. The child
// runs in the client's working directory with the client's environment,
// reads nothing (its standard input is /dev/null), writes to the client's
// standard output and error, and inherits no other descriptor. It gets
// SIGTERM when the thread that started it ends, so it never outlives the
// client: start it from a thread that lives as long as the client (the main
// thread). Used by one thread at a time.
class LocalServerProcess {
public:
    // How long a stopped server may take for its final save before it is
    // killed: a new large world's first save alone runs for some 20 s.
    static constexpr std::chrono::milliseconds stopTimeout{180000};

    // A bare program name in a command line is looked for in `programDir`
    // first (by default the directory of the running client).
    LocalServerProcess();
    explicit LocalServerProcess(std::filesystem::path programDir);
    // A running child is asked to stop (SIGTERM) and left to finish its save
    // by itself; this never waits.
    ~LocalServerProcess();
    LocalServerProcess(const LocalServerProcess&) = delete;
    LocalServerProcess& operator=(const LocalServerProcess&) = delete;

    // Starts the program of `commandLine` (see splitCommandLine and
    // findProgram) with the rest of its arguments. Throws std::runtime_error
    // "Local server process is already running" while the previous child
    // runs, and "Cannot start local server process" when the line names no
    // program or the program cannot be found or executed.
    void start(const std::string& commandLine);

    // Whether a child was started and has not ended; does not wait. Reaps a
    // child that has ended.
    bool isRunning();

    // The child's process id; -1 without a child.
    int pid() const { return m_child.pid(); }

    // How the last child ended ("exit status N", "signal N (name)"); empty
    // while it runs or when none was started.
    std::string exitDescription() const;

    // Asks a running child to stop (SIGTERM), so that the server saves its
    // world and state files; does not wait. The first request counts.
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }

    // requestStop, then waits at most `timeout` and kills (SIGKILL) a child
    // that still runs. Then holds no child.
    void stop(std::chrono::milliseconds timeout = stopTimeout);

    // Kills a running child at once (SIGKILL); then holds no child.
    void kill();

    // Gives the child up: it runs on (after a stop request, to finish its
    // save) and this object holds no child any more.
    void release();

private:
    std::filesystem::path m_programDir;
    Vennick::ChildProcess m_child;
    bool m_stopRequested = false;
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
