#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace Vennick {

// Base of the long-running workers: runs `onStart` once on its own thread,
// then `doWork` and `idle` in turn until `stopRequested` is seen set.
// The owner stops it by storing true into `stopRequested` and calling `join`,
// and must join before destroying it (a joinable thread ends the process).
class SimpleThreadObject {
public:
    SimpleThreadObject() = default;
    virtual ~SimpleThreadObject() = default;
    SimpleThreadObject(const SimpleThreadObject&) = delete;
    SimpleThreadObject& operator=(const SimpleThreadObject&) = delete;

    // Starts the worker thread. The object must hold no joinable thread.
    void start();
    // Joins the worker thread when there is one; otherwise does nothing.
    void join();

    virtual void onStart() {}
    virtual void doWork() = 0;
    // Sleeps `sleepMs` milliseconds (the whole time, even across signals);
    // 0 yields once, a negative value returns at once.
    virtual void idle();

    std::thread thread;
    std::atomic<bool> started{false};
    // Set by the owner; nothing here ever clears it.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::int32_t sleepMs = 1000;

private:
    void run();
};

} // namespace Vennick
