#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vennick {

// How a ChildProcess starts its child.
struct ChildProcessOptions {
    // The child's working directory; empty keeps the parent's.
    std::filesystem::path workDir;
    // Descriptors that become the child's standard input, output and error;
    // -1 keeps the parent's.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // A signal the child gets when the thread that started it ends (the
    // whole parent process, when that is its main thread), however it ends;
    // 0 for none. A child whose parent is already gone by then exits at once.
    int parentDeathSignal = 0;
    // Runs in the child first thing after fork, while every signal is still
    // blocked; async-signal-safe calls only. A seam for tests of the child's
    // way to exec.
    void (*afterFork)() = nullptr;
};

// One child process started straight from an argument vector (no shell).
// The child inherits no descriptor of the parent beyond its standard input,
// output and error, and starts with no signal blocked and every signal the
// parent catches at its default action: a signal that reaches it before exec
// ends it as it would end the program, never runs a handler of the parent.
// Not thread-safe: one thread at a time uses an object.
class ChildProcess {
public:
    using Options = ChildProcessOptions;

    // Holds no process.
    ChildProcess() = default;
    // Starts `program` (a path; no search) with `args`, the first of which is
    // the child's argv[0]. Throws std::system_error with the cause when the
    // process cannot be created, its working directory cannot be entered or
    // the program cannot be executed: a failure in the child is reported
    // here, never as a child that exits at once.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const Options& options = {});
    // A child still running is killed (SIGKILL) and reaped.
    ~ChildProcess();

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's process id; -1 when no process was started or it was
    // given up.
    int pid() const { return m_pid; }

    // Whether the child still runs; asks without waiting and reaps a child
    // that has ended.
    bool running();

    // The exit code once the child has been reaped: its exit status, or
    // 128 + n after signal n.
    std::optional<int> exitCode() const { return m_exitCode; }
    // How the reaped child ended, for people: "exit status N" or "signal N
    // (name)"; empty before.
    std::string exitDescription() const { return m_exitDescription; }

    // Sends a signal; false when the child has already been reaped or the
    // signal cannot be sent.
    bool signal(int signalNumber);

    // Waits until the child ends, at most `timeout`; its exit code, or
    // nothing at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Asks the child to end (SIGTERM), waits at most `grace` and then kills
    // it (SIGKILL); the exit code, or nothing when even the killed child has
    // not been reaped within a short while.
    std::optional<int> terminate(std::chrono::milliseconds grace);

    // Kills a child still running (SIGKILL) and reaps it, waiting only a
    // short while. A child that has not been reaped by then is left to the
    // system and the object holds no process any more.
    void kill();

    // Gives the child up without a signal: it runs on by itself and the
    // object holds no process any more.
    void release();

private:
    bool reap(bool block);

    int m_pid = -1;
    std::optional<int> m_exitCode;
    std::string m_exitDescription;
};

} // namespace Vennick
