#include "server/network/SlidingWindowLimit.h"

namespace Mossgrid::Server {

bool SlidingWindowLimit::allow(std::int64_t nowNs) {
    // An entry as old as the window, or older, goes.
    while (!times.empty() && nowNs - times.front() >= windowNs) {
        times.pop_front();
    }
    if (times.size() >= limit) {
        return false;
    }
    times.push_back(nowNs);
    return true;
}

} // namespace Mossgrid::Server
