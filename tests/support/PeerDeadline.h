#pragma once

// Deadlines for the test peers that talk to a program under test over TCP, so
// that a silent or stuck program fails a test instead of hanging it.

// Standard headers first: asio picks its allocator by macros of the standard
// library, and every file must see the same choice.
#include <chrono>
#include <stdexcept>
#include <string>

#include <asio/error.hpp>
#include <asio/io_context.hpp>

namespace Mossgrid::Test {

inline constexpr std::chrono::milliseconds PeerTimeout{5000};

// Thrown when a deadline passes.
class PeerTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one asynchronous operation on its own context until it completes or the
// deadline passes; on the deadline the operation is cancelled and waited for,
// and PeerTimedOut names `what`.
template <typename Start, typename Cancel>
asio::error_code runWithDeadline(asio::io_context& context, std::chrono::milliseconds timeout, Start start,
                                 Cancel cancel, const char* what) {
    bool done = false;
    asio::error_code result;
    context.restart();
    start([&](const asio::error_code& error, auto&&...) {
        done = true;
        result = error;
    });
    context.run_for(timeout);
    if (!done) {
        cancel();
        context.restart();
        context.run();
        throw PeerTimedOut(std::string("Timed out waiting to ") + what);
    }
    return result;
}

} // namespace Mossgrid::Test
