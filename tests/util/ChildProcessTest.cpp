/*
 * Tests ChildProcess, mostly running /bin/sh -c scripts. wait returns the exit status, or 128 plus
 * the signal number when a signal ended the child, and an empty optional on timeout; failures
 * before the program runs throw std::system_error from the constructor; terminate sends SIGTERM
 * and, after the grace period, SIGKILL. The parent-death signal, the afterFork hook and release
 * are checked as well, with children that sleep 30 s so none ends on its own during a wait.
 */
#include "util/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <sys/wait.h>

using Mossgrid::Test::TempDir;
using Vennick::ChildProcess;
using namespace std::chrono_literals;

namespace {

ChildProcess shell(const std::string& script, const ChildProcess::Options& options = {}) {
    // The argument list includes argv[0], so "sh" is passed explicitly.
    return ChildProcess("/bin/sh", {"sh", "-c", script}, options);
}

// Does nothing: SIGTERM is only noted, so it does not end the test process.
void noteSignal(int) {}

} // namespace

TEST(ChildProcess, ReportsTheExitStatusOrTheSignal) {
    ChildProcess exits = shell("exit 3");
    EXPECT_EQ(exits.wait(10s), 3);
    EXPECT_EQ(exits.exitDescription(), "exit status 3");
    EXPECT_FALSE(exits.running());
    // A child already waited for cannot be signalled, so signal returns false.
    EXPECT_FALSE(exits.signal(SIGTERM));

    // $$ is the shell's own pid, so the shell kills itself: 128 + 9 = 137.
    ChildProcess killed = shell("kill -9 $$");
    EXPECT_EQ(killed.wait(10s), 128 + SIGKILL);
    EXPECT_EQ(killed.exitDescription(), "signal 9 (Killed)");
}

TEST(ChildProcess, FailuresBeforeTheProgramRunsAreThrownByTheConstructor) {
    TempDir dir;
    // Gives the error code from the system_error, or 0 when construction succeeded.
    const auto errorOf = [](const std::filesystem::path& program, const ChildProcess::Options& options) {
        try {
            ChildProcess child(program, {}, options);
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(dir / "missing", {}), ENOENT);
    ChildProcess::Options elsewhere;
    elsewhere.workDir = dir / "no such directory";
    // A valid program with a missing working directory also gives ENOENT.
    EXPECT_EQ(errorOf("/bin/true", elsewhere), ENOENT);
}

TEST(ChildProcess, RunsInItsWorkingDirectoryWithTheGivenOutput) {
    TempDir dir;
    ChildProcess::Options options;
    options.workDir = dir.path();
    ChildProcess child = shell("pwd > where.txt", options);
    EXPECT_EQ(child.wait(10s), 0);
    EXPECT_EQ(TempDir::readFile(dir / "where.txt"), dir.path().string() + "\n");
}

TEST(ChildProcess, TerminateAsksFirstAndKillsAfterTheGracePeriod) {
    // exec makes sleep the child itself, so SIGTERM reaches it directly and not just the shell.
    ChildProcess polite = shell("exec sleep 30");
    EXPECT_FALSE(polite.wait(50ms).has_value());
    EXPECT_TRUE(polite.running());
    EXPECT_EQ(polite.terminate(5s), 128 + SIGTERM);

    TempDir dir;
    const auto ready = dir / "ready";
    // trap '' TERM ignores SIGTERM, and an ignored signal stays ignored across exec, so sleep
    // ignores it too; the ready file shows the trap is in place before terminate runs.
    ChildProcess stubborn = shell("trap '' TERM; touch '" + ready.string() + "'; exec sleep 30");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(stubborn.running());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(stubborn.terminate(300ms), 128 + SIGKILL);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    // The kill came no earlier than the 300 ms grace period.
    EXPECT_GE(elapsed, 300ms);
    // Far below the 30 s the child would sleep; a loaded machine may be slow to reap it.
    EXPECT_LT(elapsed, 20s);
}

TEST(ChildProcess, TheParentDeathSignalComesWhenTheStartingThreadEnds) {
    ChildProcess::Options options;
    options.parentDeathSignal = SIGTERM;
    ChildProcess child;
    // The thread that started the child ends at once, and on Linux the parent-death signal follows
    // the thread that forked, not the whole process.
    std::thread starter([&] { child = shell("exec sleep 30", options); });
    starter.join();
    EXPECT_EQ(child.wait(10s), 128 + SIGTERM);

    // Started by a thread that lives on, the child runs on.
    ChildProcess kept = shell("exec sleep 30", options);
    // With the starting thread still alive, no signal comes within 200 ms.
    EXPECT_FALSE(kept.wait(200ms).has_value());
}

TEST(ChildProcess, ASignalBeforeExecEndsTheChildDespiteTheStartersHandler) {
    // The starter only notes SIGTERM, as the client does.
    struct sigaction note {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGTERM, &note, &previous), 0);

    TempDir dir;
    const std::filesystem::path ran = dir / "ran";
    ChildProcess::Options options;
    // A parent-death signal or a Ctrl-C to the group, before exec.
    options.afterFork = [] { ::raise(SIGTERM); };
    ChildProcess child = shell("touch '" + ran.string() + "'", options);
    const std::optional<int> code = child.wait(10s);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    ::sigaction(SIGTERM, &previous, nullptr);

    EXPECT_EQ(code, 128 + SIGTERM) << child.exitDescription();
    // touch never ran, so the child ended before exec.
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the program ran";
    // The starter's own mask is as it was.
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

TEST(ChildProcess, AReleasedChildRunsOn) {
    ChildProcess child = shell("exec sleep 30");
    // The pid is saved because release leaves the object with -1.
    const int pid = child.pid();
    child.release();
    EXPECT_EQ(child.pid(), -1);
    EXPECT_FALSE(child.running());
    // Signal 0 only checks that the process still exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
    int status = 0;
    // The test reaps the child itself, since the released object no longer waits for it.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}
