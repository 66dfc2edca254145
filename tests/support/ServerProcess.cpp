/*
 * Starts a program as a child with its standard output and error on pipes. A reader thread appends
 * what arrives to shared strings under one mutex and wakes waiters through a condition variable.
 * wait and waitFor block on that variable with deadlines, and the reader's finished flag tells
 * them no more text will come. Free helpers pick a loopback port, probe a port, build a
 * small-world config and start a server, retrying when its port was taken meanwhile.
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace Mossgrid::Test {

// The two pipes and the thread that drains them into text.
struct ServerProcess::Output {
    // Read ends of the two pipes; the destructor closes them after the reader has been joined.
    int outFd = -1;
    int errFd = -1;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    std::string err;
    // Set once both pipes have ended or poll has failed; after that, waiters stop waiting for more
    // text.
    bool finished = false;
    std::thread reader;

    // Loops until both descriptors are done. A read of 0 or a failing read sets that entry to -1,
    // which poll ignores, and lowers the open count.
    void run() {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int open = 2;
        char buffer[4096];
        while (open > 0) {
            // Blocks with no timeout, so the loop ends only through end of file on both pipes or a
            // poll error other than EINTR.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // revents is also nonzero for POLLHUP or POLLERR; the read below then returns 0 or
                // -1 and the entry is dropped.
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                std::lock_guard lock(mutex);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
                }
                // Notifies after every chunk so that waitFor checks its text again.
                changed.notify_all();
            }
        }
        // finished is set under the mutex, so a waiter cannot miss it between checking its
        // predicate and starting to wait.
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }

    // Runs after the child has been killed, since m_output is destroyed after m_child. The join
    // therefore returns once the child's pipe ends close.
    ~Output() {
        if (reader.joinable()) {
            reader.join();
        }
        if (outFd >= 0) {
            ::close(outFd);
        }
        if (errFd >= 0) {
            ::close(errFd);
        }
    }
};

namespace {

void makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
}

} // namespace

ServerProcess::ServerProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& workDir)
    : m_output(std::make_unique<Output>()) {
    // argv[0] is the program path, as exec expects, followed by the caller's arguments.
    std::vector<std::string> argv;
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());

    int outPipe[2];
    int errPipe[2];
    makePipe(outPipe);
    // If the second pipe fails, the first pipe's two ends are closed before rethrowing, so no
    // descriptor is left open.
    try {
        makePipe(errPipe);
    } catch (...) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw;
    }
    Vennick::ChildProcess::Options options;
    options.workDir = workDir;
    options.stdoutFd = outPipe[1];
    options.stderrFd = errPipe[1];
    try {
        // The child gets the write ends as its standard output and error. On failure, all four
        // descriptors are closed.
        m_child = Vennick::ChildProcess(program, argv, options);
    } catch (...) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            ::close(fd);
        }
        throw;
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closes its copies of the write ends just above; otherwise the reader would never
    // see end of file after the child exits.
    m_output->outFd = outPipe[0];
    m_output->errFd = errPipe[0];
    // The thread holds a raw pointer to Output. This is valid because m_output outlives m_child,
    // and Output's destructor joins the thread.
    m_output->reader = std::thread([output = m_output.get()] { output->run(); });
}

ServerProcess::~ServerProcess() {
    // Killed before the reader is joined: the reader ends once the child's
    // ends of the pipes are closed.
    m_child.kill();
}

bool ServerProcess::signal(int signalNumber) {
    return m_child.signal(signalNumber);
}

std::optional<int> ServerProcess::wait(std::chrono::milliseconds timeout) {
    // On timeout, the function returns nothing without waiting on the output.
    const std::optional<int> code = m_child.wait(timeout);
    if (!code) {
        return std::nullopt;
    }
    // Let the reader take the last bytes the process wrote.
    std::unique_lock lock(m_output->mutex);
    // Gives the reader up to 5 seconds to reach end of file; the exit code is returned either way.
    m_output->changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_output->finished; });
    return code;
}

// The predicate also stops on finished, so the final find tells found text apart from a process
// that ended without it; a timeout yields false. Example: a server that prints only an error and
// exits wakes a wait for "ready" through finished, and the call returns false.
bool ServerProcess::waitFor(bool fromStdout, const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_output->mutex);
    return m_output->changed.wait_for(lock, timeout, [&] {
        const std::string& s = fromStdout ? m_output->out : m_output->err;
        return s.find(text) != std::string::npos || m_output->finished;
    }) && (fromStdout ? m_output->out : m_output->err).find(text) != std::string::npos;
}

bool ServerProcess::waitForStdout(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(true, text, timeout);
}

bool ServerProcess::waitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(false, text, timeout);
}

std::string ServerProcess::stdoutText() const {
    std::lock_guard lock(m_output->mutex);
    return m_output->out;
}

std::string ServerProcess::stderrText() const {
    std::lock_guard lock(m_output->mutex);
    return m_output->err;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back before the
// socket is released.
unsigned short pickFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "bind");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Any failure, including failing to create the socket, gives false.
bool acceptsOnLoopback(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string smallWorldConfig(unsigned short port, const std::string& extraSections,
                             const std::string& networkKeys) {
    // Plain concatenation. networkKeys follows object_update_rate_hz inside [network], and
    // extraSections comes after [activity]. Both are inserted exactly as given.
    return "[network]\n"
           "bind_address = \"127.0.0.1\"\n"
           "port = " +
           std::to_string(port) +
           "\n"
           "visible_snapshot_radius = 2\n"
           "object_update_rate_hz = 20\n" +
           networkKeys +
           "\n"
           "[world]\n"
           "grid_item_size_xz = 8\n"
           "grid_item_size_y = 8\n"
           "size_xz_blocks = 64\n"
           "size_y_blocks = 32\n"
           "bottom_y = 0\n"
           "terrain_generator = \"flatGrass\"\n"
           "\n"
           "[activity]\n"
           "region_size_blocks = 8\n"
           "foreground_radius_regions = 2\n"
           "background_radius_regions = 3\n"
           "\n" +
           extraSections;
}

StartedServer startSmallServer(const std::filesystem::path& program, const std::filesystem::path& workDir,
                               const std::string& extraSections, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout, const std::string& networkKeys) {
    std::string lastOutput;
    // Up to three attempts. Each uses a newly picked port, written both into server.toml and after
    // --port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const unsigned short port = pickFreePort();
        {
            std::ofstream file(workDir / "server.toml", std::ios::binary | std::ios::trunc);
            file << smallWorldConfig(port, extraSections, networkKeys);
        }
        std::vector<std::string> fullArgs{"--port", std::to_string(port)};
        fullArgs.insert(fullArgs.end(), args.begin(), args.end());
        // Unless it is returned, each attempt's process is destroyed at the end of its iteration,
        // which kills it.
        auto process = std::make_unique<ServerProcess>(program, fullArgs, workDir);
        const std::string banner = "Mossgrid server listening on 127.0.0.1:" + std::to_string(port) + "\n";
        if (process->waitForStdout(banner, timeout)) {
            return StartedServer{std::move(process), port};
        }
        // Killed and reaped so that its output is complete before it is read.
        process->signal(SIGKILL);
        process->wait(std::chrono::seconds(10));
        lastOutput = process->stdoutText() + process->stderrText();
        // Only a port taken in between is worth another try.
        if (lastOutput.find("in use by another program") == std::string::npos) {
            break;
        }
    }
    // Reached after a failure not caused by the port, or after three port clashes; lastOutput
    // holds the last attempt's output.
    throw std::runtime_error("the server did not start: " + lastOutput);
}

} // namespace Mossgrid::Test
