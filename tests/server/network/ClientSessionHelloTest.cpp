// A client session bound to a real world host over a loopback connection,
// driven step by step on the test's own event loop: what the hello sends
// and when, and what a session does with bytes that arrive around its close.

#include "server/network/ClientSession.h"

#include "net/Messages.h"
#include "tests/support/SessionPair.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using Mossgrid::Server::ClientSession;
using Mossgrid::Server::SharedFrame;
using namespace Mossgrid;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> helloFrame(const std::string& uuid) {
    Net::Hello hello;
    hello.protocolVersion = Net::ProtocolVersion;
    hello.clientName = "tester";
    hello.profile.uuid = uuid;
    return Net::encodeFrame(Net::encodeHello(hello));
}

class ClientSessionHello : public Mossgrid::Test::WorldHostFixture {
protected:
    void runFor(std::chrono::milliseconds time) {
        context.run_for(time);
        context.restart();
    }

    asio::io_context context;
};

} // namespace

TEST_F(ClientSessionHello, NothingReceivedBeforeACloseIsHandledAfterIt) {
    startHost();
    Mossgrid::Test::SessionPair c = Mossgrid::Test::connectSession(context, host.get());
    c.session->start();
    // A write that the peer never takes stays in flight.
    const SharedFrame filler = Server::encodeSharedFrame(
        Net::Message(std::uint16_t{999}, std::vector<std::uint8_t>(12u << 20, 0xAB)));
    c.session->sendFrame(filler);
    c.session->sendFrame(filler);
    runFor(50ms);

    // The header of a hello first, so that the read of its payload waits...
    const std::vector<std::uint8_t> frame = helloFrame("uuid-ghost");
    asio::write(c.peer, asio::buffer(frame.data(), Net::FrameHeaderSize));
    runFor(50ms);
    // ...then the payload and a reset: the failed write closes the session
    // while the payload's read has completed too.
    asio::write(c.peer,
                asio::buffer(frame.data() + Net::FrameHeaderSize, frame.size() - Net::FrameHeaderSize));
    c.peer.set_option(asio::socket_base::linger(true, 0));
    c.peer.close();
    runFor(100ms);

    EXPECT_TRUE(c.session->isClosed());
    EXPECT_FALSE(c.session->hasPlayer());
    EXPECT_TRUE(host->createPlayerList().empty());
}
