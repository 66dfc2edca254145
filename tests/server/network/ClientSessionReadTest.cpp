// The read loop of a client session without a world: payloads of no bytes,
// unexpected types that leave the session reading, and the Disconnect that
// ends it whatever its payload. Sessions here never bind a player, so they
// never call the world host.

#include "server/network/ClientSession.h"

#include "net/Protocol.h"

#include "tests/support/SessionPair.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using asio::ip::tcp;
using Mossgrid::Server::ClientSession;
using namespace std::chrono_literals;

namespace {

using Connection = Mossgrid::Test::SessionPair;

// A started session on the server end of a loopback connection.
Connection startSession(asio::io_context& context) {
    Connection connection = Mossgrid::Test::connectSession(context);
    connection.session->start();
    return connection;
}

void sendFrame(tcp::socket& peer, const Mossgrid::Net::Message& message) {
    asio::write(peer, asio::buffer(Mossgrid::Net::encodeFrame(message)));
}

// Runs the loop until the session is closed or the time is up.
bool closesWithin(asio::io_context& context, const ClientSession& session, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!session.isClosed() && std::chrono::steady_clock::now() < deadline) {
        context.run_for(10ms);
    }
    return session.isClosed();
}

} // namespace

TEST(ClientSessionRead, DisconnectEndsTheSessionWhateverItsPayload) {
    for (const std::vector<std::uint8_t>& payload :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3}}) {
        SCOPED_TRACE(payload.size());
        asio::io_context context;
        testing::internal::CaptureStdout();
        Connection c = startSession(context);
        sendFrame(c.peer, Mossgrid::Net::Message(Mossgrid::Net::MessageType::Disconnect, payload));
        EXPECT_TRUE(closesWithin(context, *c.session, 5s));
        EXPECT_FALSE(c.session->isOpen());
        testing::internal::GetCapturedStdout();
    }
}

TEST(ClientSessionRead, UnexpectedTypesAndEmptyPayloadsLeaveTheSessionReading) {
    asio::io_context context;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Connection c = startSession(context);
    // A server-to-client type with a payload, then an unknown one without.
    sendFrame(c.peer, Mossgrid::Net::Message(Mossgrid::Net::MessageType::TimeUpdate, {0, 0, 0, 0}));
    sendFrame(c.peer, Mossgrid::Net::Message(std::uint16_t{999}, {}));

    // Both are reported and reading goes on: the Disconnect after them is seen.
    sendFrame(c.peer, Mossgrid::Net::encodeDisconnect());
    EXPECT_TRUE(closesWithin(context, *c.session, 5s));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "unexpected message type: " +
                       std::to_string(Mossgrid::Net::toCode(Mossgrid::Net::MessageType::TimeUpdate)) +
                       "\nunexpected message type: 999\n");
}
