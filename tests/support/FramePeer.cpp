#include "tests/support/FramePeer.h"

#include <asio.hpp>

#include <array>
#include <system_error>
#include <utility>

namespace Mossgrid::Test {

struct FramePeer::Impl {
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
};

// Only construction creates an Impl; a moved-from peer holds a null m_impl, which is why isOpen
// checks it first.
FramePeer::FramePeer() : m_impl(std::make_unique<Impl>()) {}
FramePeer::~FramePeer() = default;
FramePeer::FramePeer(FramePeer&&) noexcept = default;
FramePeer& FramePeer::operator=(FramePeer&&) noexcept = default;

FramePeer FramePeer::connect(std::uint16_t port, std::chrono::milliseconds timeout,
                             const std::string& fromAddress) {
    FramePeer peer;
    Impl& impl = *peer.m_impl;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    // Binding needs the socket to be open first; port 0 lets the system pick a free source port.
    if (!fromAddress.empty()) {
        impl.socket.open(asio::ip::tcp::v4());
        impl.socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address_v4(fromAddress), 0));
    }
    const asio::error_code error = runWithDeadline(
        impl.context, timeout, [&](auto handler) { impl.socket.async_connect(endpoint, handler); },
        [&] { impl.socket.close(); }, "connect");
    if (error) {
        throw std::system_error(error, "connect");
    }
    return peer;
}

bool FramePeer::isOpen() const {
    return m_impl && m_impl->socket.is_open();
}

void FramePeer::sendMessage(const Net::Message& message) {
    sendBytes(Net::encodeFrame(message));
}

void FramePeer::sendBytes(const std::vector<std::uint8_t>& bytes) {
    asio::write(m_impl->socket, asio::buffer(bytes));
}

std::size_t FramePeer::sendUntilRefused(const std::function<Net::Message()>& next, std::size_t total) {
    constexpr std::size_t batchBytes = 256 * 1024;
    std::size_t sent = 0;
    std::vector<std::uint8_t> batch;
    while (sent < total) {
        batch.clear();
        // Whole frames are added until the batch reaches 256 KiB, so a batch may run over. Since
        // only whole batches are counted, the result can exceed total: a total of 1 still sends at
        // least 256 KiB.
        while (batch.size() < batchBytes) {
            const std::vector<std::uint8_t> frame = Net::encodeFrame(next());
            batch.insert(batch.end(), frame.begin(), frame.end());
        }
        asio::error_code error;
        asio::write(m_impl->socket, asio::buffer(batch), error);
        if (error) {
            // A failed write may have sent part of its batch, but those bytes are not counted.
            break;
        }
        sent += batch.size();
    }
    return sent;
}

std::vector<std::uint8_t> FramePeer::readBytes(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> bytes(count);
    // A frame with an empty payload reaches here with count 0 and returns without running the
    // context.
    if (count == 0) {
        return bytes;
    }
    Impl& impl = *m_impl;
    const asio::error_code error = runWithDeadline(
        impl.context, timeout,
        [&](auto handler) { asio::async_read(impl.socket, asio::buffer(bytes), handler); },
        [&] { impl.socket.cancel(); }, "read");
    if (error) {
        throw std::system_error(error, "read");
    }
    return bytes;
}

Net::Message FramePeer::readMessage(std::chrono::milliseconds timeout) {
    // Each of the two reads gets the full timeout, so a whole message can take up to twice it.
    const std::vector<std::uint8_t> headerBytes = readBytes(Net::FrameHeaderSize, timeout);
    const Net::MessageHeader header = Net::MessageHeader::fromNetwork(headerBytes.data());
    return Net::Message(header, readBytes(header.payloadLength, timeout));
}

bool FramePeer::waitForEnd(std::chrono::milliseconds timeout) {
    return waitForPeerEnd(m_impl->context, m_impl->socket, timeout);
}

void FramePeer::close() {
    closePeerSocket(m_impl->socket);
}

void FramePeer::reset() {
    asio::error_code ignored;
    // Lingering on with a zero timeout makes close send a reset instead of an orderly end. Errors
    // are ignored, so this also works on a socket already closed.
    m_impl->socket.set_option(asio::socket_base::linger(true, 0), ignored);
    m_impl->socket.close(ignored);
}

struct LoopbackListener::Impl {
    asio::io_context context;
    // Port 0 asks for an ephemeral port, which port() reads back from the bound endpoint.
    asio::ip::tcp::acceptor acceptor{context,
                                     asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
};

LoopbackListener::LoopbackListener() : m_impl(std::make_unique<Impl>()) {}
LoopbackListener::~LoopbackListener() = default;

std::uint16_t LoopbackListener::port() const {
    return m_impl->acceptor.local_endpoint().port();
}

FramePeer LoopbackListener::accept(std::chrono::milliseconds timeout) {
    FramePeer peer;
    Impl& impl = *m_impl;
    const asio::error_code error = runWithDeadline(
        impl.context, timeout,
        [&](auto handler) { impl.acceptor.async_accept(peer.m_impl->socket, handler); },
        [&] { impl.acceptor.cancel(); }, "accept");
    if (error) {
        throw std::system_error(error, "accept");
    }
    return peer;
}

void LoopbackListener::close() {
    asio::error_code ignored;
    m_impl->acceptor.close(ignored);
}

} // namespace Mossgrid::Test
