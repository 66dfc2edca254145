#include "tests/support/SessionPair.h"

#include <utility>

namespace Mossgrid::Test {

SessionPair connectSession(asio::io_context& context, Server::WorldHost* worldHost) {
    using asio::ip::tcp;
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    tcp::socket peer(context);
    peer.connect(acceptor.local_endpoint());
    tcp::socket accepted = acceptor.accept();
    // Read before the socket is moved into the session, because a moved-from asio socket is no
    // longer open.
    const int sessionFd = accepted.native_handle();
    return SessionPair{std::move(peer),
                       std::make_shared<Server::ClientSession>(worldHost, std::move(accepted)), sessionFd};
}

} // namespace Mossgrid::Test
