#include "util/SimpleThreadObject.h"

#include <cerrno>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

namespace Vennick {

namespace {

// One write, so the line stays whole beside other threads' output.
void reportException(const std::string& text) {
    std::cerr << ("Exception in worker thread: " + text + "\n") << std::flush;
}

} // namespace

void SimpleThreadObject::start() {
    // Assigning over a joinable thread terminates, as intended for misuse.
    thread = std::thread(&SimpleThreadObject::run, this);
}

void SimpleThreadObject::join() {
    if (thread.joinable()) {
        thread.join();
    }
}

void SimpleThreadObject::idle() {
    if (sleepMs > 0) {
        timespec left{sleepMs / 1000, static_cast<long>(sleepMs % 1000) * 1000000L};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    } else if (sleepMs == 0) {
        std::this_thread::yield();
    }
}

void SimpleThreadObject::run() {
    started = true;
    // An escaping exception would end the whole process; the worker stops
    // instead, so its owner can still join it as usual.
    try {
        onStart();
        while (!stopRequested) {
            doWork();
            idle();
        }
    } catch (const std::exception& e) {
        reportException(e.what());
    } catch (...) {
        reportException("unknown exception");
    }
    finished = true;
}

} // namespace Vennick
