#pragma once

// Runs the built server program as a child process for end-to-end tests:
// arguments passed straight to exec (no shell), a working directory of the
// test's choosing, standard output and error collected as they come, and
// every wait bounded by a deadline.

#include "util/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Mossgrid::Test {

#ifdef MOSSGRID_BINARY_DIR
// The server program of the build tree that the test program belongs to.
inline std::filesystem::path serverProgramPath() {
    return std::filesystem::path(MOSSGRID_BINARY_DIR) / "mossgrid_server";
}
#endif

class ServerProcess {
public:
    // Starts `program` with `args` (without the program name) in `workDir`.
    // Throws std::system_error when the process cannot be started.
    ServerProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir);
#ifdef MOSSGRID_BINARY_DIR
    // Starts the server program.
    ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& workDir)
        : ServerProcess(serverProgramPath(), args, workDir) {}
#endif
    // Kills a process still running (SIGKILL) and reaps it.
    ~ServerProcess();

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int pid() const {
        return m_child.pid();
    }

    // Sends a signal; false when the process has already been reaped.
    bool signal(int signalNumber);

    // Waits until the process ends; its exit code (128 + n after signal n),
    // or nothing at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Waits until standard output (or error) holds `text`; false at the
    // deadline or when the process ended without it.
    bool waitForStdout(const std::string& text, std::chrono::milliseconds timeout);
    bool waitForStderr(const std::string& text, std::chrono::milliseconds timeout);

    // Everything read so far.
    std::string stdoutText() const;
    std::string stderrText() const;

private:
    struct Output;
    bool waitFor(bool fromStdout, const std::string& text, std::chrono::milliseconds timeout);

    // Declared first so that it goes last: its reader ends once the child
    // is gone.
    std::unique_ptr<Output> m_output;
    Vennick::ChildProcess m_child;
};

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and
// released). Another program may take it in between; callers retry.
unsigned short pickFreePort();

// Whether the system accepts a connection to 127.0.0.1:port (closed at once).
bool acceptsOnLoopback(unsigned short port);

// The text of a server.toml for tests: listening on 127.0.0.1:port, a tiny
// flat world (64 x 32 x 64 blocks in grid items of 8 x 8 x 8, a grass sheet
// at y = 0 filling the bottom layer of grid items), a view radius of 2 grid
// items and a 20 Hz tick. `extraSections` is appended as it is and may add
// sections not present here ([admin], [survival], [weather], ...);
// `networkKeys` (lines of keys) go into the [network] section.
std::string smallWorldConfig(unsigned short port, const std::string& extraSections = "",
                             const std::string& networkKeys = "");

// A server on a free port of 127.0.0.1, running in `workDir` with the small
// world's "server.toml" (written there) and `args` after "--port <port>";
// it has printed its banner. Retries with another port when the one picked
// was taken in between. Throws std::runtime_error with the output when the
// server does not come up within the timeout.
struct StartedServer {
    std::unique_ptr<ServerProcess> process;
    unsigned short port = 0;
};
StartedServer startSmallServer(const std::filesystem::path& program, const std::filesystem::path& workDir,
                               const std::string& extraSections = "",
                               const std::vector<std::string>& args = {},
                               std::chrono::milliseconds timeout = std::chrono::seconds(60),
                               const std::string& networkKeys = "");
#ifdef MOSSGRID_BINARY_DIR
inline StartedServer startSmallServer(const std::filesystem::path& workDir,
                                      const std::string& extraSections = "",
                                      const std::vector<std::string>& args = {},
                                      const std::string& networkKeys = "") {
    return startSmallServer(serverProgramPath(), workDir, extraSections, args, std::chrono::seconds(60),
                            networkKeys);
}
#endif

} // namespace Mossgrid::Test
