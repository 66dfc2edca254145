#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Vennick {

// A few threads kept for a run of parallel jobs, so that a job does not
// start threads of its own each time. A thread that cannot be started is
// done without: its share goes to those that could, down to the caller's own
// thread, which always takes part. Nothing here ends the process.
class WorkerPool {
public:
    // Starts a thread; may throw (a thread or memory limit), as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Up to `threads - 1` helpers, the caller being the last of `threads`.
    explicit WorkerPool(std::size_t threads, ThreadStarter startThread = {});
    // Stops and joins the helpers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(i) for every i below `count`, on the helpers and the calling
    // thread, and returns once all are done. The first exception a job
    // throws is thrown here after the others have ended; the jobs not
    // started by then are skipped. One run at a time.
    void run(std::size_t count, const std::function<void(std::size_t)>& job);

    // The threads that take part in a run, the caller's included.
    std::size_t threadCount() const { return helpers.size() + 1; }

private:
    void helperLoop();
    // Takes jobs of the current run until none is left.
    void work();

    std::mutex mutex;
    std::condition_variable wake; // helpers: a new run, or the stop
    std::condition_variable idle; // run(): every helper has left the run
    std::vector<std::thread> helpers;
    const std::function<void(std::size_t)>* currentJob = nullptr;
    std::size_t jobCount = 0;
    std::size_t nextJob = 0;
    std::size_t runNumber = 0;
    std::size_t helpersInRun = 0;
    std::exception_ptr failure;
    bool stopping = false;
};

} // namespace Vennick
