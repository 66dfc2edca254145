#include "util/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Every job of every run is done once, by as many threads as could start.
TEST(WorkerPool, RunsEachJobOnceOnTheThreadsThatCouldStart) {
    for (const std::size_t startable : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(startable);
        std::size_t started = 0;
        Vennick::WorkerPool pool(4, [&](std::function<void()> body) {
            if (started == startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(body));
        });
        EXPECT_EQ(pool.threadCount(), startable + 1);
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{500}}) {
            std::vector<std::atomic<int>> done(count);
            pool.run(count, [&](std::size_t i) { ++done[i]; });
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(done[i], 1) << i;
            }
        }
    }
}

// A job that throws ends the run and its exception reaches the caller; the
// pool serves the next run as before. With the caller alone, the jobs after
// the failing one are skipped exactly (with helpers, they may already have
// taken every job before the failure is seen).
TEST(WorkerPool, AJobsExceptionReachesTheCaller) {
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(threads);
        Vennick::WorkerPool pool(threads);
        std::atomic<int> ran{0};
        EXPECT_THROW(pool.run(1000,
                              [&](std::size_t i) {
                                  ++ran;
                                  if (i == 10) {
                                      throw std::runtime_error("job 10");
                                  }
                              }),
                     std::runtime_error);
        if (threads == 1) {
            EXPECT_EQ(ran, 11);
        }
        std::atomic<int> again{0};
        pool.run(100, [&](std::size_t) { ++again; });
        EXPECT_EQ(again, 100);
    }
}

// A pool asked for more helpers than it can hold starts none (a thread it
// could not keep would end the process) and the caller does the work.
TEST(WorkerPool, WithoutRoomForItsHelpersTheCallerWorksAlone) {
    std::size_t started = 0;
    Vennick::WorkerPool pool(std::numeric_limits<std::size_t>::max(), [&](std::function<void()> body) {
        if (started == 4) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(body));
    });
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(pool.threadCount(), 1u);
    std::atomic<int> done{0};
    pool.run(100, [&](std::size_t) { ++done; });
    EXPECT_EQ(done, 100);
}

} // namespace
