#pragma once

#include "server/network/ClientSession.h"

#include <asio.hpp>

#include <memory>

namespace Mossgrid::Test {

// A client session (not started) on the server end of a loopback connection,
// and the socket of the client end.
struct SessionPair {
    asio::ip::tcp::socket peer;
    std::shared_ptr<Server::ClientSession> session;
    // The descriptor of the session's end, for tests that look at what has
    // arrived there without reading it; valid until the session closes.
    int sessionFd = -1;
};

// Without a world host the session must never bind a player.
SessionPair connectSession(asio::io_context& context, Server::WorldHost* worldHost = nullptr);

} // namespace Mossgrid::Test
