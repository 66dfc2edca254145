#pragma once

// The far end of a loopback TCP connection, driven by a test that speaks the
// game protocol by hand. Every wait has a deadline, so a silent or stuck
// program under test fails the test instead of hanging it.

#include "net/Protocol.h"
#include "tests/support/PeerDeadline.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mossgrid::Test {

class FramePeer {
public:
    FramePeer();
    ~FramePeer();
    FramePeer(FramePeer&&) noexcept;
    FramePeer& operator=(FramePeer&&) noexcept;

    // Connects to 127.0.0.1:port, from `fromAddress` (another loopback
    // address such as 127.0.0.2) when given.
    static FramePeer connect(std::uint16_t port, std::chrono::milliseconds timeout = PeerTimeout,
                             const std::string& fromAddress = "");

    bool isOpen() const;

    void sendMessage(const Net::Message& message);
    void sendBytes(const std::vector<std::uint8_t>& bytes);
    // Sends what `next` makes, many frames to a write, until `total` bytes
    // went out or a write fails because the other end has gone; returns the
    // bytes of the whole writes. A write blocks while the other end reads
    // nothing, until it closes.
    std::size_t sendUntilRefused(const std::function<Net::Message()>& next, std::size_t total);

    // Exactly count bytes. A socket error or end of stream throws
    // std::system_error, the deadline PeerTimedOut.
    std::vector<std::uint8_t> readBytes(std::size_t count, std::chrono::milliseconds timeout = PeerTimeout);
    Net::Message readMessage(std::chrono::milliseconds timeout = PeerTimeout);
    // Waits for the other end to close; true when it did (data still arriving
    // is read and dropped), false at the deadline.
    bool waitForEnd(std::chrono::milliseconds timeout = PeerTimeout);

    void close();
    // Closes with a reset instead of an orderly end, as a crashed program's
    // end does with data still unread.
    void reset();

private:
    friend class LoopbackListener;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A listening socket on 127.0.0.1 with an ephemeral port.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const;
    FramePeer accept(std::chrono::milliseconds timeout = PeerTimeout);
    // Stops listening; connections to the port are refused from then on.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Mossgrid::Test
