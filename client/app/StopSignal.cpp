#include "client/app/StopSignal.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace Mossgrid::Client {

namespace {

// Lock-free, so the handler may change it.
std::atomic<int> stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int) {
    stopSignals.fetch_add(1);
}

} // namespace

void installStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: the note is read by the frame loop, no call needs waking.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
    }
}

bool stopSignalReceived() {
    return stopSignals.load() > 0;
}

int stopSignalCount() {
    return stopSignals.load();
}

} // namespace Mossgrid::Client
