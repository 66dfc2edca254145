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

// Opens `acceptor` and binds it to `endpoint` without listening yet, so that
// no other program can bind the port until it listens: address reuse is off
// on it meanwhile, as Linux lets a second socket with reuse bind a port that
// is bound and not listening. A port held by nothing but connections of an
// earlier run waiting out their close is bound with reuse, which is then
// turned off again. An IPv6 endpoint also takes IPv4 connections. Each
// failing step throws std::system_error named after it ("open",
// "set_option", "bind").
void bindTo(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint);

// Listens on an acceptor that bindTo has bound, with the system's maximum
// backlog, then turns address reuse on: its connections, once closed, do not
// keep a later run from binding the port. Where closed connections of an
// earlier run hold the port, reuse goes on just before listening, as Linux
// refuses the listen otherwise. Throws std::system_error named after the
// failing step ("set_option", "listen").
void listenOnBound(asio::ip::tcp::acceptor& acceptor);

// bindTo, then listenOnBound.
void listenOn(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint);

} // namespace Mossgrid::Net
