#pragma once

// A test program's end of an agent connection: one request line out, one
// reply line back. Every wait has a deadline.

#include "tests/support/PeerDeadline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Mossgrid::Test {

class AgentPeer {
public:
    AgentPeer();
    ~AgentPeer();
    AgentPeer(AgentPeer&&) noexcept;
    AgentPeer& operator=(AgentPeer&&) noexcept;

    // Connects to host:port, retrying while the connection is refused (the
    // agent thread may not listen yet) until the deadline; then throws
    // std::system_error.
    static AgentPeer connect(std::uint16_t port, std::chrono::milliseconds timeout = PeerTimeout,
                             const std::string& host = "127.0.0.1");

    // Sends the text and a line feed.
    void sendLine(const std::string& line);
    // Sends the bytes as they are (parts of lines, several lines, CRLF).
    void sendRaw(const std::string& bytes);

    // The next reply line without its line feed. End of stream or a socket
    // error throws std::system_error, the deadline PeerTimedOut.
    std::string readLine(std::chrono::milliseconds timeout = PeerTimeout);
    // sendLine, then readLine.
    std::string request(const std::string& line, std::chrono::milliseconds timeout = PeerTimeout);

    // Waits for the other end to close; true when it did (data still arriving
    // is read and dropped), false at the deadline.
    bool waitForEnd(std::chrono::milliseconds timeout = PeerTimeout);

    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Mossgrid::Test
