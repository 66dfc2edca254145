/*
 * A line-based test client over an asio TCP socket. Each peer has its own io_context, kept behind
 * a pointer so the object can be moved. Every step runs one asynchronous operation through
 * runWithDeadline, whose cancel action closes or cancels the socket when time runs out. Received
 * bytes collect in a streambuf, and readLine takes them out one line at a time.
 */
#include "tests/support/client/AgentPeer.h"

#include <asio.hpp>

#include <array>
#include <system_error>
#include <thread>

namespace Mossgrid::Test {

struct AgentPeer::Impl {
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
    asio::streambuf received;
};

AgentPeer::AgentPeer() : m_impl(std::make_unique<Impl>()) {}
AgentPeer::~AgentPeer() = default;
AgentPeer::AgentPeer(AgentPeer&&) noexcept = default;
AgentPeer& AgentPeer::operator=(AgentPeer&&) noexcept = default;

AgentPeer AgentPeer::connect(std::uint16_t port, std::chrono::milliseconds timeout, const std::string& host) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(host), port);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each try uses a fresh peer and socket. Only a refused connection before the deadline is
    // retried, every 20 ms; any other error, or the deadline passing, throws.
    for (;;) {
        AgentPeer peer;
        Impl& impl = *peer.m_impl;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is at least 1 ms, so a try still runs even when the deadline has just
        // passed.
        const asio::error_code error = runWithDeadline(
            impl.context, std::max(left, std::chrono::milliseconds(1)),
            [&](auto handler) { impl.socket.async_connect(endpoint, handler); }, [&] { impl.socket.close(); },
            "connect");
        if (!error) {
            return peer;
        }
        if (error != asio::error::connection_refused || std::chrono::steady_clock::now() >= deadline) {
            throw std::system_error(error, "connect");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void AgentPeer::sendLine(const std::string& line) {
    sendRaw(line + "\n");
}

void AgentPeer::sendRaw(const std::string& bytes) {
    // A blocking write of all the bytes, with no deadline.
    asio::write(m_impl->socket, asio::buffer(bytes));
}

std::string AgentPeer::readLine(std::chrono::milliseconds timeout) {
    Impl& impl = *m_impl;
    std::size_t length = 0;
    const asio::error_code error = runWithDeadline(
        impl.context, timeout,
        [&](auto handler) {
            // async_read_until may read past the line feed; the extra bytes stay in received for
            // the next call. n counts up to and including the first line feed.
            asio::async_read_until(impl.socket, impl.received, '\n',
                                   [&length, handler](const asio::error_code& e, std::size_t n) mutable {
                                       length = n;
                                       handler(e);
                                   });
        },
        [&] { impl.socket.cancel(); }, "read a line");
    if (error) {
        throw std::system_error(error, "read a line");
    }
    const auto begin = asio::buffers_begin(impl.received.data());
    // length - 1 drops the line feed: a buffer holding "ok", a line feed and "next" gives length 3
    // and the line "ok", leaving "next" in received.
    std::string line(begin, begin + static_cast<std::ptrdiff_t>(length - 1));
    impl.received.consume(length);
    return line;
}

std::string AgentPeer::request(const std::string& line, std::chrono::milliseconds timeout) {
    sendLine(line);
    return readLine(timeout);
}

bool AgentPeer::waitForEnd(std::chrono::milliseconds timeout) {
    // Uses the same io_context and socket as the other calls, so data still buffered for this peer
    // is dropped as well.
    return waitForPeerEnd(m_impl->context, m_impl->socket, timeout);
}

void AgentPeer::close() {
    closePeerSocket(m_impl->socket);
}

} // namespace Mossgrid::Test
