#include "util/WorkerPool.h"

#include <utility>

namespace Vennick {

WorkerPool::WorkerPool(std::size_t threads, ThreadStarter startThread) {
    if (!startThread) {
        startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
    // Room for every helper first: a started thread must never meet a
    // failing push_back, which would destroy it joinable. Without the room,
    // the caller works alone, as when no thread can start.
    try {
        helpers.reserve(threads > 1 ? threads - 1 : 0);
    } catch (...) {
        return;
    }
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.push_back(startThread([this] { helperLoop(); }));
        } catch (...) {
            break; // the threads started so far share the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex);
    while (nextJob < jobCount && !failure) {
        const std::size_t index = nextJob++;
        const std::function<void(std::size_t)>& job = *currentJob;
        lock.unlock();
        try {
            job(index);
        } catch (...) {
            lock.lock();
            if (!failure) {
                failure = std::current_exception();
            }
            continue;
        }
        lock.lock();
    }
}

void WorkerPool::helperLoop() {
    std::size_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || runNumber != seen; });
        if (stopping) {
            return;
        }
        seen = runNumber;
        ++helpersInRun;
        lock.unlock();
        work();
        lock.lock();
        if (--helpersInRun == 0) {
            idle.notify_all();
        }
    }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& job) {
    {
        std::lock_guard lock(mutex);
        currentJob = &job;
        jobCount = count;
        nextJob = 0;
        failure = nullptr;
        ++runNumber;
    }
    if (!helpers.empty() && count > 1) {
        wake.notify_all();
    }
    work();
    std::unique_lock lock(mutex);
    // Helpers that have not woken yet find the run's jobs all taken.
    nextJob = jobCount;
    idle.wait(lock, [&] { return helpersInRun == 0; });
    currentJob = nullptr;
    if (failure) {
        std::rethrow_exception(std::exchange(failure, nullptr));
    }
}

} // namespace Vennick
