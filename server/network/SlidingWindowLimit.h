#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Mossgrid::Server {

// At most `limit` events in any window of `windowNs` nanoseconds: an event
// is allowed while fewer than `limit` allowed ones are younger than the
// window. A refused event is not recorded, so it does not extend the window.
class SlidingWindowLimit {
public:
    SlidingWindowLimit(std::size_t limit, std::int64_t windowNs) : limit(limit), windowNs(windowNs) {}

    // `nowNs` from a steady clock.
    bool allow(std::int64_t nowNs);

private:
    std::size_t limit;
    std::int64_t windowNs;
    std::deque<std::int64_t> times;
};

} // namespace Mossgrid::Server
