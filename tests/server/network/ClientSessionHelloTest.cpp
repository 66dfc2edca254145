// A client session bound to a real world host over a loopback connection,
// driven step by step on the test's own event loop: what the hello sends
// and when, and what a session does with bytes that arrive around its close.

#include "server/network/ClientSession.h"

#include "net/Messages.h"
#include "tests/support/SessionPair.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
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
    // Runs the loop until `done` holds, then what is ready besides.
    void runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error("the session did not get there");
            }
            if (context.run_one_for(10ms) == 0) {
                context.restart();
            }
        }
        context.poll();
        context.restart();
    }

    // A session whose socket buffers are small, so that what the server
    // produces for a peer that does not read stays in the session's queue.
    Mossgrid::Test::SessionPair connectWithSmallBuffers() {
        using asio::ip::tcp;
        tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        tcp::socket peer(context);
        peer.open(tcp::v4());
        peer.set_option(asio::socket_base::receive_buffer_size(16 << 10));
        peer.connect(acceptor.local_endpoint());
        tcp::socket accepted = acceptor.accept();
        accepted.set_option(asio::socket_base::send_buffer_size(16 << 10));
        return {std::move(peer), std::make_shared<ClientSession>(host.get(), std::move(accepted))};
    }

    // Runs the loop until `count` bytes have arrived at the peer.
    std::vector<std::uint8_t> read(asio::ip::tcp::socket& peer, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        bool done = false;
        asio::async_read(peer, asio::buffer(bytes), [&](const std::error_code& error, std::size_t) {
            EXPECT_FALSE(error) << error.message();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if (context.run_one_for(10ms) == 0) {
                context.restart();
            }
        }
        if (!done) {
            throw std::runtime_error("nothing more arrived");
        }
        return bytes;
    }

    // One whole frame as it came over the wire.
    std::vector<std::uint8_t> readFrame(asio::ip::tcp::socket& peer) {
        std::vector<std::uint8_t> frame = read(peer, Net::FrameHeaderSize);
        const Net::MessageHeader header = Net::MessageHeader::fromNetwork(frame.data());
        const std::vector<std::uint8_t> payload = read(peer, header.payloadLength);
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    }

    asio::io_context context;
};

std::uint16_t typeOf(const std::vector<std::uint8_t>& frame) {
    return Net::MessageHeader::fromNetwork(frame.data()).type;
}

} // namespace

TEST_F(ClientSessionHello, NothingReceivedBeforeACloseIsHandledAfterIt) {
    startHost();
    Mossgrid::Test::SessionPair c = Mossgrid::Test::connectSession(context, host.get());
    // Waits, without running the loop or reading, until input (`events`
    // POLLIN) or a reset (0) has reached the session's end.
    const auto waitForArrival = [&](short events) {
        pollfd watched{c.sessionFd, events, 0};
        return ::poll(&watched, 1, 20000) == 1;
    };
    const auto unread = [&] {
        int bytes = 0;
        return ::ioctl(c.sessionFd, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    c.session->start();
    // A write that the peer never takes stays in flight.
    const SharedFrame filler = Server::encodeSharedFrame(
        Net::Message(std::uint16_t{999}, std::vector<std::uint8_t>(12u << 20, 0xAB)));
    c.session->sendFrame(filler);
    c.session->sendFrame(filler);

    // The header of a hello first, so that the read of its payload waits...
    const std::vector<std::uint8_t> frame = helloFrame("uuid-ghost");
    asio::write(c.peer, asio::buffer(frame.data(), Net::FrameHeaderSize));
    ASSERT_TRUE(waitForArrival(POLLIN));
    runUntil([&] { return unread() == 0; });
    // ...then the payload and a reset, both there before the loop runs again:
    // the failed write closes the session while the payload's read has
    // completed too.
    asio::write(c.peer,
                asio::buffer(frame.data() + Net::FrameHeaderSize, frame.size() - Net::FrameHeaderSize));
    c.peer.set_option(asio::socket_base::linger(true, 0));
    c.peer.close();
    ASSERT_TRUE(waitForArrival(0));
    ASSERT_EQ(unread(), static_cast<int>(frame.size() - Net::FrameHeaderSize));
    runUntil([&] { return c.session->isClosed(); });

    EXPECT_FALSE(c.session->hasPlayer());
    EXPECT_TRUE(host->createPlayerList().empty());
}

TEST_F(ClientSessionHello, TheInitialStateIsSentAsTheClientReadsItInOrderAndWhole) {
    // 18 x 18 grid items of 16 x 4 x 16 blocks in view: 2.7 MB of snapshots.
    config.world.sizeXzBlocks = 288;
    config.world.sizeYBlocks = 4;
    config.world.gridItemSizeY = 4;
    config.network.visibleSnapshotRadius = 18;
    startHost();
    haltEngine();

    Mossgrid::Test::SessionPair c = connectWithSmallBuffers();
    c.session->start();
    const std::vector<std::uint8_t> hello = helloFrame("uuid-reader");
    asio::write(c.peer, asio::buffer(hello));
    runUntil([&] { return c.session->hasPlayer(); });

    // The peer has read nothing: the session holds one window, not the lot.
    ASSERT_TRUE(c.session->hasPlayer());
    EXPECT_TRUE(c.session->isSendingInitialState());
    EXPECT_LE(c.session->queuedBytes(), ClientSession::InitialWindowBytes + (64u << 10));
    // Tick traffic meanwhile waits behind the initial state.
    c.session->send(Net::encodeTimeUpdate(host->createTimeUpdate()));

    const std::uint32_t id = c.session->boundPlayerId();
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Net::GridItemSnapshot& snapshot : host->createVisibleSnapshots(id, {}, false)) {
        expected.push_back(Net::encodeFrame(Net::encodeGridItemSnapshot(snapshot)));
    }
    ASSERT_EQ(expected.size(), 18u * 18u);

    using Net::MessageType;
    const std::vector<MessageType> head = {MessageType::HelloReply,    MessageType::WorldInfo,
                                           MessageType::PlayerSpawn,   MessageType::PlayerJoined,
                                           MessageType::WeatherUpdate, MessageType::TimeUpdate,
                                           MessageType::SurvivalStatus};
    for (const MessageType type : head) {
        EXPECT_EQ(typeOf(readFrame(c.peer)), Net::toCode(type));
    }
    std::size_t largestQueue = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(readFrame(c.peer), expected[i]) << "grid item " << i;
        largestQueue = std::max(largestQueue, c.session->queuedBytes());
    }
    EXPECT_LE(largestQueue, ClientSession::InitialWindowBytes + (64u << 10));
    const std::vector<std::uint8_t> end = readFrame(c.peer);
    ASSERT_EQ(typeOf(end), Net::toCode(MessageType::InitialStateComplete));
    EXPECT_FALSE(c.session->isSendingInitialState());
    EXPECT_EQ(typeOf(readFrame(c.peer)), Net::toCode(MessageType::TimeUpdate));
}
