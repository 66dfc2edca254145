/*
 * Runs save jobs one at a time on a background thread. `submit` queues a job under the mutex,
 * `run` takes jobs from the front and runs each with the lock released, and the outcome is
 * recorded per file. `waitIdle`, the destructor and the thread all wait on the one condition
 * variable, which is notified after every queue or state change.
 */
#include "server/state/StateFileWriter.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Mossgrid::Server {

StateFileWriter::StateFileWriter() : thread([this] { run(); }) {}

StateFileWriter::~StateFileWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void StateFileWriter::submit(const std::filesystem::path& file, Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // At most one job per path waits at a time: the older one is dropped and the new one goes
        // to the back, even if the old one stood ahead of other files.
        std::erase_if(queue, [&file](const Entry& entry) { return entry.file == file; });
        queue.push_back(Entry{file, std::move(job)});
    }
    changed.notify_all();
}

void StateFileWriter::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.empty() && !busy; });
}

std::size_t StateFileWriter::failedFiles() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(failed.begin(), failed.end(), [](const auto& entry) { return entry.second; }));
}

void StateFileWriter::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        // The wait ends on `stopping` only once the queue is empty, so the destructor's join lets
        // every queued job run first.
        if (queue.empty()) {
            return; // stopping, and nothing left to write
        }
        Entry entry = std::move(queue.front());
        queue.pop_front();
        // `busy` covers the time the job runs unlocked, so `waitIdle` cannot see an empty queue
        // and return while a job is still writing.
        busy = true;
        lock.unlock();
        bool written = false;
        try {
            written = entry.job();
        } catch (const std::exception&) {
            written = false;
        }
        lock.lock();
        // A throw counts as a failure like a false return, and a later success for the same path
        // clears the flag that `failedFiles` counts.
        failed[entry.file] = !written;
        busy = false;
        changed.notify_all();
    }
}

} // namespace Mossgrid::Server
