#pragma once

#include "server/network/ClientSession.h"

#include <asio.hpp>

#include <memory>

namespace Mossgrid::Test {

// A client session (not started, no world host) on the server end of a
// loopback connection, and the socket of the client end.
struct SessionPair {
    asio::ip::tcp::socket peer;
    std::shared_ptr<Server::ClientSession> session;
};

SessionPair connectSession(asio::io_context& context);

} // namespace Mossgrid::Test
