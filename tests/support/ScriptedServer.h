#pragma once

#include "tests/support/FramePeer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Mossgrid::Test {

// Serves one client on a loopback port. The script runs on its own thread
// while the test's thread is inside connect(); afterwards the test takes the
// accepted connection over. A failing script closes its end, so a client
// waiting on it wakes instead of hanging.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(FramePeer&)> script);
    ~ScriptedServer();

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // Both wait for the script to end first.
    FramePeer& peer();
    std::string failure();

private:
    void join();

    LoopbackListener m_listener;
    std::uint16_t m_port = m_listener.port();
    FramePeer m_peer;
    std::string m_failure;
    std::thread m_thread;
};

} // namespace Mossgrid::Test
