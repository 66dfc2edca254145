#pragma once

#include <cstdint>

namespace Mossgrid::Test {

// A TCP port of 127.0.0.1 kept for one test while the object lives, for a
// server that the test does not start itself (a client's local server): bound
// with SO_REUSEADDR and never listening. A server that binds it the same way,
// as the game's server does, may listen on it, and the client's check for a
// port in use passes; connections are refused until then. No other test gets
// it meanwhile: the ports they pick (pickFreePort) never include a bound one.
class ReservedPort {
public:
    // Throws std::system_error when no port can be bound.
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

} // namespace Mossgrid::Test
