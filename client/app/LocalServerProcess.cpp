/*
 * Starts, watches and stops the server program that the client runs beside itself. start splits
 * the configured command line, finds the program beside the client or on PATH, and spawns it with
 * /dev/null as input. waitUntilListening then retries the caller's connect until the server
 * answers, the child ends or the timeout passes. Stopping takes two steps: requestStop sends
 * SIGTERM and sets a deadline, and updateStop is polled until the child ends or is killed. All
 * timing goes through the injected clock.
 */
#include "client/app/LocalServerProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace Mossgrid::Client {

namespace {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    // A directory with its execute bit set fails the regular-file test, so it is never picked.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Standard input for the child: the server reads none, and must not compete
// with the client for a terminal.
class NullInput {
public:
    // m_fd is -1 when the open fails; the destructor closes only a valid descriptor.
    NullInput() : m_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
    ~NullInput() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    NullInput(const NullInput&) = delete;
    NullInput& operator=(const NullInput&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

LocalServerProcess::LocalServerProcess() : LocalServerProcess(runningProgramDirectory()) {}

LocalServerProcess::LocalServerProcess(std::filesystem::path programDir, Clock clock)
    : m_programDir(std::move(programDir)), m_clock(std::move(clock)) {}

// Only SIGTERM is sent here; a child still running is released rather than waited for, so
// destruction never waits out stopTimeout.
LocalServerProcess::~LocalServerProcess() {
    requestStop();
    if (m_child.running()) {
        m_child.release();
    }
}

void LocalServerProcess::start(const std::string& commandLine) {
    if (isRunning()) {
        throw std::runtime_error("Local server process is already running");
    }
    // What an earlier child left must not pass for this one's.
    m_child = Vennick::ChildProcess();
    m_stopDeadline.reset();
    const std::runtime_error cannotStart("Cannot start local server process");
    const std::vector<std::string> args = splitCommandLine(commandLine);
    if (args.empty()) {
        throw cannotStart;
    }
    const char* searchPath = std::getenv("PATH");
    // An unset PATH is searched as empty, which leaves only the program directory.
    const fs::path program = findProgram(args.front(), m_programDir, searchPath != nullptr ? searchPath : "");
    if (program.empty()) {
        throw cannotStart;
    }
    const NullInput input;
    Vennick::ChildProcess::Options options;
    options.stdinFd = input.fd();
    // This asks for the server to get SIGTERM if the client dies first.
    options.parentDeathSignal = SIGTERM;
    try {
        m_child = Vennick::ChildProcess(program, args, options);
    } catch (const std::system_error&) {
        throw cannotStart;
    }
}

// Every failure except a refused connection ends the wait at once. The child's state is checked
// before and after each attempt, so a server that died is reported by its exit instead of as a
// refusal or a timeout. The deadline is tested only after a refusal, so the wait can run past it
// by one attempt.
void LocalServerProcess::waitUntilListening(std::uint16_t port, const std::function<void()>& attempt,
                                            std::chrono::milliseconds pause,
                                            const std::atomic<bool>& cancel) {
    const auto throwIfEnded = [this] {
        if (std::string report = exitReport(); !report.empty()) {
            throw std::runtime_error(report);
        }
    };
    const auto deadline = m_clock() + startTimeout;
    for (;;) {
        throwIfEnded();
        try {
            attempt();
        } catch (const std::system_error& e) {
            throwIfEnded();
            // Refused: the child does not listen yet.
            if (e.code() != std::errc::connection_refused) {
                throw;
            }
            if (m_clock() >= deadline) {
                throw std::runtime_error(
                    "The local server did not start listening on port " + std::to_string(port) + " within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(startTimeout).count()) +
                    " s");
            }
            constexpr std::chrono::milliseconds step{10};
            // The pause is slept in 10 ms slices so cancel is seen quickly: a 25 ms pause sleeps
            // 10, 10 and then 5.
            for (std::chrono::milliseconds paused{0}; paused < pause; paused += step) {
                if (cancel) {
                    throw std::system_error(std::make_error_code(std::errc::operation_canceled));
                }
                std::this_thread::sleep_for(std::min(step, pause - paused));
            }
            continue;
        }
        throwIfEnded();
        return;
    }
}

bool LocalServerProcess::isRunning() {
    return m_child.running();
}

// The text is empty until a child was started, and for as long as it runs.
std::string LocalServerProcess::exitReport() {
    if (!started() || isRunning()) {
        return {};
    }
    return "The local server stopped (" + m_child.exitDescription() + ")";
}

void LocalServerProcess::requestStop() {
    if (!started()) {
        return;
    }
    // A failed signal means the child has already ended, so no deadline is set and updateStop has
    // nothing to do.
    if (!m_child.signal(SIGTERM)) {
        // It has ended: nothing to wait for.
        m_child = Vennick::ChildProcess();
        return;
    }
    m_stopDeadline = m_clock() + stopTimeout;
}

// This returns true while the child still runs within its deadline. Once it has ended or the
// deadline has passed, it is killed and forgotten, and later calls return false until requestStop
// is called again.
bool LocalServerProcess::updateStop() {
    if (!m_stopDeadline) {
        return false;
    }
    if (m_child.running() && m_clock() < *m_stopDeadline) {
        return true;
    }
    m_child.kill();
    m_child = Vennick::ChildProcess();
    m_stopDeadline.reset();
    return false;
}

// Double quotes toggle quoting and are dropped, with no escapes: `server "my world" -p 1` gives
// server, my world, -p and 1; `a ""` gives "a" and an empty argument, and an unclosed quote runs
// to the end.
std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        args.push_back(std::move(current));
    }
    return args;
}

std::filesystem::path findProgram(const std::string& name, const std::filesystem::path& programDir,
                                  std::string_view searchPath) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        // A name holding a slash is used as given, without checking that it exists.
        return name;
    }
    std::vector<std::string> names{name};
    constexpr std::string_view windowsSuffix = ".exe";
    // "mossgrid_server.exe" is also tried as "mossgrid_server"; a name that is only ".exe" is not
    // shortened to nothing.
    if (name.size() > windowsSuffix.size() && name.ends_with(windowsSuffix)) {
        names.push_back(name.substr(0, name.size() - windowsSuffix.size()));
    }
    std::vector<fs::path> dirs;
    if (!programDir.empty()) {
        dirs.push_back(programDir);
    }
    while (!searchPath.empty()) {
        const std::size_t colon = searchPath.find(':');
        const std::string_view dir = searchPath.substr(0, colon);
        // Empty PATH entries are skipped rather than read as the working directory.
        if (!dir.empty()) {
            dirs.emplace_back(dir);
        }
        searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    }
    // Directories are searched in order, and each tries every name variant before the next
    // directory is looked at.
    for (const fs::path& dir : dirs) {
        for (const std::string& candidate : names) {
            if (isExecutableFile(dir / candidate)) {
                return dir / candidate;
            }
        }
    }
    return {};
}

bool portInUse(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // As a server binds: connections of an earlier game waiting out their
    // close do not count.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Only EADDRINUSE counts as taken; a socket that cannot be made or any other bind error
    // reports the port as free.
    const bool taken =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

std::filesystem::path runningProgramDirectory() {
    std::error_code ec;
    // On failure the result is an empty path, which findProgram then leaves out of its search.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

} // namespace Mossgrid::Client
