#pragma once

// Deadlines for the test peers that talk to a program under test over TCP, so
// that a silent or stuck program fails a test instead of hanging it.

// Standard headers first: asio picks its allocator by macros of the standard
// library, and every file must see the same choice.
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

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

// Reads and drops whatever comes until the program ends the connection
// (true) or the deadline passes (false).
inline bool waitForPeerEnd(asio::io_context& context, asio::ip::tcp::socket& socket,
                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 4096> scratch{};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        asio::error_code error;
        try {
            error = runWithDeadline(
                context, left, [&](auto handler) { socket.async_read_some(asio::buffer(scratch), handler); },
                [&] { socket.cancel(); }, "end");
        } catch (const PeerTimedOut&) {
            return false;
        }
        if (error) {
            return error == asio::error::eof || error == asio::error::connection_reset;
        }
    }
}

inline void closePeerSocket(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

} // namespace Mossgrid::Test
