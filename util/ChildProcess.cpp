#include "util/ChildProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace Vennick {

namespace {

using namespace std::chrono_literals;

// How long a killed child may take to be reaped before it is left to the
// system (a process stuck in the kernel does not die at once).
constexpr auto killReapTimeout = 1000ms;
constexpr auto pollInterval = 5ms;

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    const int number = WTERMSIG(status);
    const char* name = ::sigdescr_np(number);
    return "signal " + std::to_string(number) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

// What the child tells the parent when it cannot reach exec: the step and
// the error number.
struct ChildFailure {
    int step;
    int error;
};
constexpr const char* stepNames[] = {"dup2", "chdir", "exec", "prctl"};
constexpr int stepCount = 4;

// From here on the child runs in a copy of a process that may have had other
// threads: only async-signal-safe calls.
[[noreturn]] void failInChild(int reportFd, int step) {
    const ChildFailure failure{step, errno};
    ssize_t ignored = ::write(reportFd, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

void markInheritedCloseOnExec(int highestFd) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int fd = 3; fd <= highestFd; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Every signal with a handler back to its default action (the handlers are
// the parent's code); ignored ones stay ignored, as exec keeps them.
void resetCaughtSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN) {
            ::sigaction(number, &byDefault, nullptr);
        }
    }
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const Options& options) {
    // Everything the child needs is prepared before fork.
    const std::string programText = program.string();
    const std::string dirText = options.workDir.string();
    std::vector<std::string> argvText = args;
    if (argvText.empty()) {
        argvText.push_back(programText);
    }
    std::vector<char*> argv;
    for (std::string& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    rlimit files{};
    const int highestFd =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 65536
            ? static_cast<int>(files.rlim_cur) - 1
            : 65535;

    const pid_t parent = ::getpid();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    // The child starts with the parent's handlers: no signal may reach one of
    // them before the child has put them back to their defaults.
    sigset_t all;
    sigset_t parentMask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &parentMask);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
        ::close(report[0]);
        ::close(report[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid == 0) {
        if (options.afterFork != nullptr) {
            options.afterFork();
        }
        ::close(report[0]);
        resetCaughtSignals();
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.parentDeathSignal != 0) {
            if (::prctl(PR_SET_PDEATHSIG, options.parentDeathSignal) != 0) {
                failInChild(report[1], 3);
            }
            // The parent may have gone before the request took hold.
            if (::getppid() != parent) {
                ::_exit(127);
            }
        }
        const int targets[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
        for (int target = 0; target < 3; ++target) {
            if (targets[target] >= 0 && ::dup2(targets[target], target) < 0) {
                failInChild(report[1], 0);
            }
        }
        if (!dirText.empty() && ::chdir(dirText.c_str()) != 0) {
            failInChild(report[1], 1);
        }
        markInheritedCloseOnExec(highestFd);
        ::execv(programText.c_str(), argv.data());
        failInChild(report[1], 2);
    }

    ::pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
    ::close(report[1]);
    ChildFailure failure{};
    ssize_t n;
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    m_pid = pid;
    if (n == static_cast<ssize_t>(sizeof failure)) {
        // The child ends at once; reap it so that no zombie stays behind.
        reap(true);
        m_pid = -1;
        const std::string step =
            failure.step >= 0 && failure.step < stepCount ? stepNames[failure.step] : "start";
        throw std::system_error(failure.error, std::generic_category(), step + " " + programText);
    }
}

ChildProcess::~ChildProcess() {
    kill();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_exitCode(other.m_exitCode),
      m_exitDescription(std::move(other.m_exitDescription)) {
    other.m_pid = -1;
    other.m_exitCode.reset();
    other.m_exitDescription.clear();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        m_pid = other.m_pid;
        m_exitCode = other.m_exitCode;
        m_exitDescription = std::move(other.m_exitDescription);
        other.m_pid = -1;
        other.m_exitCode.reset();
        other.m_exitDescription.clear();
    }
    return *this;
}

bool ChildProcess::reap(bool block) {
    if (m_pid <= 0 || m_exitCode) {
        return true;
    }
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_exitCode = exitCodeOf(status);
            m_exitDescription = describeExit(status);
            return true;
        }
        if (r == 0) {
            return false;
        }
        if (errno != EINTR) {
            // Reaped elsewhere or not our child: nothing left to wait for.
            m_exitCode = -1;
            m_exitDescription = "reaped elsewhere";
            return true;
        }
    }
}

bool ChildProcess::running() {
    return m_pid > 0 && !reap(false);
}

bool ChildProcess::signal(int signalNumber) {
    if (!running()) {
        return false;
    }
    return ::kill(m_pid, signalNumber) == 0;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    return m_exitCode;
}

std::optional<int> ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (signal(SIGTERM)) {
        if (auto code = wait(grace)) {
            return code;
        }
    }
    kill();
    return m_exitCode;
}

void ChildProcess::kill() {
    if (!running()) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    if (!wait(killReapTimeout)) {
        m_pid = -1;
    }
}

void ChildProcess::release() {
    m_pid = -1;
    m_exitCode.reset();
    m_exitDescription.clear();
}

} // namespace Vennick
