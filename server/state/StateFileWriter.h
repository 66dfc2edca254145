#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Mossgrid::Server {

// Writes the server's state files on a thread of its own, so that the main
// thread never waits for the disk. A job makes and writes one file from data
// it owns or copies under its owner's lock; jobs run one at a time in the
// order they were queued, so a file's saves land in order. A job for a file
// whose previous job has not started yet replaces that one (its data is
// newer) and goes to the end of the queue.
class StateFileWriter {
public:
    // Writes the file; true when it was written. Runs on the writer's thread.
    using Job = std::function<bool()>;

    StateFileWriter();
    // Runs what is still queued, then ends the thread.
    ~StateFileWriter();

    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;

    void submit(const std::filesystem::path& file, Job job);
    // Returns once every job queued before the call has run.
    void waitIdle();
    // How many files the latest job of failed (a file written since does
    // not count).
    std::size_t failedFiles() const;

private:
    struct Entry {
        std::filesystem::path file;
        Job job;
    };

    void run();

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> queue;
    bool busy = false;
    bool stopping = false;
    std::map<std::filesystem::path, bool> failed;
    std::thread thread;
};

} // namespace Mossgrid::Server
