#include "net/BindAddress.h"

#include <asio/error.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/socket_base.hpp>

#include <system_error>

namespace Mossgrid::Net {

namespace {

void check(const std::error_code& error, const char* step) {
    if (error) {
        throw std::system_error(error, step);
    }
}

} // namespace

asio::ip::address parseBindAddress(const std::string& text) {
    std::error_code error;
    const asio::ip::address_v6 v6 = asio::ip::make_address_v6(text, error);
    if (!error) {
        return v6;
    }
    const asio::ip::address_v4 v4 = asio::ip::make_address_v4(text, error);
    if (!error) {
        return v4;
    }
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), "bind address '" + text + "'");
}

void bindTo(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint) {
    std::error_code error;
    acceptor.open(endpoint.protocol(), error);
    check(error, "open");
    if (endpoint.protocol() == asio::ip::tcp::v6()) {
        acceptor.set_option(asio::ip::v6_only(false), error);
        check(error, "set_option");
    }
    acceptor.set_option(asio::socket_base::reuse_address(false), error);
    check(error, "set_option");
    acceptor.bind(endpoint, error);
    if (error == asio::error::address_in_use) {
        // Closed connections of an earlier run keep the port from a bind
        // without reuse for a minute. With reuse, the bind still fails where
        // a program listens or holds the port bound without reuse.
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
        check(error, "set_option");
        acceptor.bind(endpoint, error);
        check(error, "bind");
        // Off again until it listens: a second socket with reuse could bind
        // the port beside this one otherwise.
        acceptor.set_option(asio::socket_base::reuse_address(false), error);
        check(error, "set_option");
        return;
    }
    check(error, "bind");
}

void listenOnBound(asio::ip::tcp::acceptor& acceptor) {
    std::error_code error;
    acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error == asio::error::address_in_use) {
        // Closed connections of an earlier run (with reuse) also keep a
        // listen without reuse from the port. Nothing else can have bound it
        // meanwhile, as reuse was off since the bind.
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
        check(error, "set_option");
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    check(error, "listen");
    // Accepted connections take the option over, and their ends, closed,
    // then never keep a restart from binding the port.
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
    check(error, "set_option");
}

void listenOn(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint) {
    bindTo(acceptor, endpoint);
    listenOnBound(acceptor);
}

} // namespace Mossgrid::Net
