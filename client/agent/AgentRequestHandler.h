#pragma once

#include <string>

namespace Mossgrid::Client {

// The error of a request refused because the main thread is that far behind.
inline constexpr const char* TooManyPendingRequests = "too many pending requests";

// What the agent server needs of the controller; every call comes from the
// agent thread.
class AgentRequestHandler {
public:
    virtual ~AgentRequestHandler() = default;

    // Queues one action line for the main thread; false, with nothing queued,
    // when the queue is full.
    virtual bool enqueueAction(std::string line) = 0;
    // The reply to an observe request; blocks until the main thread has
    // answered it or a timeout has passed.
    virtual std::string observe() = 0;
    // The immediate reply to an action line.
    virtual std::string makeActionReply() = 0;
};

} // namespace Mossgrid::Client
