/*
 * Runs the test's script on a thread that accepts one connection and hands the accepted peer to
 * the script. peer() and failure() join that thread first, so the test reads those fields only
 * after the script has ended.
 */
#include "tests/support/ScriptedServer.h"

#include <exception>
#include <utility>

namespace Mossgrid::Test {

ScriptedServer::ScriptedServer(std::function<void(FramePeer&)> script)
    : m_thread([this, script = std::move(script)] {
          try {
              m_peer = m_listener.accept();
              script(m_peer);
          } catch (const std::exception& e) {
              m_failure = e.what();
              m_peer.close();
          }
      }) {}

ScriptedServer::~ScriptedServer() {
    join();
}

FramePeer& ScriptedServer::peer() {
    join();
    return m_peer;
}

std::string ScriptedServer::failure() {
    join();
    return m_failure;
}

void ScriptedServer::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace Mossgrid::Test
