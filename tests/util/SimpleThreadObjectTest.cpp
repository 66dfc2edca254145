/*
 * Tests for SimpleThreadObject, driven by a Counter subclass that counts its onStart, doWork and
 * idle steps and can block its first work step or throw from a chosen step. They check that
 * onStart runs once, that work and idle alternate until stopRequested, and how a stop during work
 * or before start ends the loop. They also check that an exception in any step ends the thread
 * with a message on stderr, and that the default idle sleeps its whole pause despite signals.
 */
#include "util/SimpleThreadObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Polls until `done` holds or a generous deadline passes, so no test can hang.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts its steps; the hooks let a test block or fail a step.
class Counter : public Vennick::SimpleThreadObject {
public:
    // sleepMs is the base class's pause; the tests use positive, zero and negative values.
    explicit Counter(std::int32_t pause) { sleepMs = pause; }

    void onStart() override {
        ++starts;
        if (failIn == "start") {
            throw std::runtime_error("start failed");
        }
    }
    void doWork() override {
        ++works;
        if (failIn == "work") {
            throw std::runtime_error("work failed");
        }
        // On the first work step, inWork tells the test the thread is inside that step, and the
        // step then blocks until release is set.
        if (holdFirstWork && works == 1) {
            inWork = true;
            waitUntil([this] { return release.load(); });
        }
    }
    void idle() override {
        ++idles;
        if (failIn == "idle") {
            // A value that is not a std::exception; the expected report for it is "unknown
            // exception".
            throw 42;
        }
        // The base idle still runs, so the pause stays in effect.
        SimpleThreadObject::idle();
    }

    std::atomic<int> starts{0}, works{0}, idles{0};
    std::string failIn;
    bool holdFirstWork = false;
    std::atomic<bool> inWork{false}, release{false};
};

// Waiting for finished before join means a thread that never stops fails the assertion instead of
// hanging the test.
void stopAndJoin(Counter& c) {
    c.stopRequested = true;
    ASSERT_TRUE(waitUntil([&] { return c.finished.load(); }));
    c.join();
}

} // namespace

TEST(SimpleThreadObject, RunsStartOnceThenWorkAndIdleUntilStopped) {
    for (std::int32_t pause : {1, 0, -1}) {
        SCOPED_TRACE(pause);
        Counter c(pause);
        // No thread exists until start is called.
        EXPECT_FALSE(c.thread.joinable());
        c.start();
        ASSERT_TRUE(waitUntil([&] { return c.works.load() >= 5; }));
        EXPECT_TRUE(c.started.load());
        EXPECT_FALSE(c.finished.load());
        stopAndJoin(c);
        EXPECT_FALSE(c.thread.joinable());
        EXPECT_EQ(c.starts.load(), 1);
        // Each work step is followed by its idle step, also the last one.
        EXPECT_EQ(c.idles.load(), c.works.load());
    }
}

TEST(SimpleThreadObject, StopDuringWorkFinishesThatStepAndItsIdleOnly) {
    Counter c(0);
    c.holdFirstWork = true;
    c.start();
    // Stopping only once the first work step is underway makes the stop land in the middle of that
    // step.
    ASSERT_TRUE(waitUntil([&] { return c.inWork.load(); }));
    c.stopRequested = true;
    c.release = true;
    stopAndJoin(c);
    // Exactly one work step and one idle step: the stop takes effect only after the step's idle
    // has run.
    EXPECT_EQ(c.works.load(), 1);
    EXPECT_EQ(c.idles.load(), 1);
}

TEST(SimpleThreadObject, StopBeforeStartRunsOnlyTheStartStepEvenWhenRestarted) {
    Counter c(1);
    // Joining an object that was never started must simply return.
    c.join(); // never started: nothing to do
    // With the stop already requested, each start runs onStart and no work; the second round also
    // shows the object can be started again after a join.
    c.stopRequested = true;
    for (int round = 1; round <= 2; ++round) {
        c.start();
        stopAndJoin(c);
        EXPECT_EQ(c.starts.load(), round);
        EXPECT_EQ(c.works.load(), 0);
    }
}

TEST(SimpleThreadObject, ExceptionInAnyStepStopsTheThreadAndIsReported) {
    const std::pair<std::string, std::string> cases[] = {
        {"start", "start failed"}, {"work", "work failed"}, {"idle", "unknown exception"}};
    for (const auto& [step, text] : cases) {
        SCOPED_TRACE(step);
        Counter c(-1);
        c.failIn = step;
        // stderr is captured around the run so the report's exact text can be compared.
        testing::internal::CaptureStderr();
        c.start();
        // No stop request: the exception alone must end the loop.
        const bool finished = waitUntil([&] { return c.finished.load(); });
        // Requesting a stop anyway keeps join from hanging if the exception did not end the loop;
        // the finished check then reports that failure.
        c.stopRequested = true;
        c.join();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(finished);
        EXPECT_EQ(err, "Exception in worker thread: " + text + "\n");
        // A failing onStart comes before any work step; a failing work or idle step comes after
        // exactly one.
        EXPECT_EQ(c.works.load(), step == "start" ? 0 : 1);
    }
}

namespace {
// An empty handler makes SIGUSR1 interrupt the sleep instead of ending the process.
void ignoreSignal(int) {}
} // namespace

TEST(SimpleThreadObject, DefaultIdleSleepsTheWholePauseAcrossSignals) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the sleep sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Counter c(300);
    std::atomic<bool> done{false};
    std::chrono::steady_clock::duration slept{};
    std::thread sleeper([&] {
        const auto begin = std::chrono::steady_clock::now();
        // Calls the base idle directly on a separate thread, without start, so only the sleep is
        // timed.
        c.Vennick::SimpleThreadObject::idle();
        slept = std::chrono::steady_clock::now() - begin;
        done = true;
    });
    const pthread_t handle = sleeper.native_handle();
    // Up to five signals, 20 ms apart, all land well within the 300 ms sleep.
    for (int i = 0; i < 5 && !done; ++i) {
        std::this_thread::sleep_for(20ms);
        if (!done) {
            pthread_kill(handle, SIGUSR1);
        }
    }
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);
    // At least 300 ms shows that idle went on sleeping the remaining time after each interruption.
    EXPECT_GE(slept, 300ms);
}
