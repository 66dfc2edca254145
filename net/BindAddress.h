#pragma once

// A standard header first: asio picks its allocator by macros of the standard
// library, and every file must see the same choice (ASan reports a mismatch
// otherwise).
#include <string>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

namespace Mossgrid::Net {

// A listening address given as text: an IPv6 literal, else an IPv4 literal.
// Host names are never resolved. Throws std::system_error (invalid argument)
// naming the text when it is neither.
asio::ip::address parseBindAddress(const std::string& text);

// Opens `acceptor` and binds it to `endpoint`, without listening yet. An IPv6
// endpoint also takes IPv4 connections. Each failing step throws
// std::system_error named after it ("open", "set_option", "bind").
void bindTo(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint);

// Opens `acceptor` on `endpoint` and listens with the system's maximum
// backlog. An IPv6 endpoint also takes IPv4 connections. Each failing step
// throws std::system_error named after it ("open", "set_option", "bind",
// "listen").
void listenOn(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint);

} // namespace Mossgrid::Net
