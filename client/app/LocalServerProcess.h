#pragma once

#include "util/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid::Client {

// The dedicated server of a local game, run as a child process. The child
// runs in the client's working directory with the client's environment,
// reads nothing (its standard input is /dev/null), writes to the client's
// standard output and error, and inherits no other descriptor. Used by one
// thread at a time.
class LocalServerProcess {
public:
    // How long `stop` lets the server run its own stop steps before it is
    // killed.
    static constexpr std::chrono::milliseconds stopTimeout{5000};

    // A bare program name in a command line is looked for in `programDir`
    // first (by default the directory of the running client).
    LocalServerProcess();
    explicit LocalServerProcess(std::filesystem::path programDir);
    // As `stop`.
    ~LocalServerProcess();
    LocalServerProcess(const LocalServerProcess&) = delete;
    LocalServerProcess& operator=(const LocalServerProcess&) = delete;

    // Starts the program of `commandLine` (see splitCommandLine and
    // findProgram) with the rest of its arguments. Throws std::runtime_error
    // "Local server process is already running" while the previous child
    // runs, and "Cannot start local server process" when the line names no
    // program or the program cannot be found or executed.
    void start(const std::string& commandLine);

    // Whether a child was started and has not ended; does not wait.
    bool isRunning();

    // Ends a running child: SIGTERM, so that the server saves its world and
    // state files, and SIGKILL only when it still runs after `stopTimeout`.
    // Then holds no child.
    void stop();

private:
    std::filesystem::path m_programDir;
    Vennick::ChildProcess m_child;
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

// The directory of the running program; empty when it cannot be told.
std::filesystem::path runningProgramDirectory();

} // namespace Mossgrid::Client
