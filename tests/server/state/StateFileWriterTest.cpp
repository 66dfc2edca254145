/*
 * Tests the background writer, whose jobs are keyed by file name and return whether the write
 * worked. A Gate job holds the writer's single worker, so the jobs submitted meanwhile queue up
 * behind it. A newer job for a queued file replaces the older one and moves to the back of the
 * queue. failedFiles counts files whose latest job failed or threw. Destroying the writer first
 * runs everything still queued.
 */
#include "server/state/StateFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Mossgrid::Server::StateFileWriter;

namespace {

// A job that holds the writer until released, so that later jobs wait.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> entered{false};

    // The job returns true so that holding the worker never adds to failedFiles.
    StateFileWriter::Job job() {
        return [this] {
            entered = true;
            opened.wait();
            return true;
        };
    }
    // Spins until the worker is inside the gate, so the jobs submitted next are sure to queue
    // rather than run at once.
    void waitUntilEntered() {
        while (!entered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace

TEST(StateFileWriter, RunsJobsInOrderAndOnlyTheNewestOfAFileThatWaits) {
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto record = [&](std::string what, bool ok = true) {
        return [&, what, ok] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(what);
            return ok;
        };
    };
    Gate gate;
    StateFileWriter writer;
    writer.submit("gate", gate.job());
    gate.waitUntilEntered();
    writer.submit("a", record("a1"));
    writer.submit("b", record("b1"));
    // a2 runs after b1, not in a1's place, so a replacing job goes to the back of the queue.
    writer.submit("a", record("a2")); // replaces a1, after b1
    writer.submit("c", record("c1", false));
    gate.open.set_value();
    writer.waitIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"b1", "a2", "c1"}));
    EXPECT_EQ(writer.failedFiles(), 1u);

    // A file written since its failure no longer counts; a job that throws fails.
    writer.submit("c", record("c2"));
    writer.submit("d", []() -> bool { throw std::runtime_error("disk gone"); });
    writer.waitIdle();
    // c2 succeeds and clears c's failure, and d throws, so the count stays at 1 with d as the only
    // failed file.
    EXPECT_EQ(writer.failedFiles(), 1u);
}

TEST(StateFileWriter, WhatIsQueuedIsWrittenBeforeTheWriterGoes) {
    std::atomic<int> written{0};
    Gate gate;
    {
        StateFileWriter writer;
        writer.submit("gate", gate.job());
        gate.waitUntilEntered();
        for (const char* file : {"a", "b", "c"}) {
            writer.submit(file, [&written] {
                ++written;
                return true;
            });
        }
        // The gate opens before the block ends, so the destructor can drain the three queued jobs.
        gate.open.set_value();
    }
    EXPECT_EQ(written, 3);
}
