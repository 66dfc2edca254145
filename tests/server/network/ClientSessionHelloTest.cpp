// A client session bound to a real world host over a loopback connection,
// driven step by step on the test's own event loop: what the hello and a
// move of the view send and when, and what a session does with bytes that
// arrive around its close.

#include "server/network/ClientSession.h"

#include "core/BlockData.h"
#include "core/World.h"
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
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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

std::uint16_t typeOf(const std::vector<std::uint8_t>& frame) {
    return Net::MessageHeader::fromNetwork(frame.data()).type;
}

Net::Message messageOf(const std::vector<std::uint8_t>& frame) {
    return Net::Message(Net::MessageHeader::fromNetwork(frame.data()),
                        std::vector<std::uint8_t>(frame.begin() + Net::FrameHeaderSize, frame.end()));
}

Server::GridItemTriple positionOf(const std::vector<std::uint8_t>& frame) {
    const Net::GridItemSnapshot snapshot = Net::decodeGridItemSnapshot(messageOf(frame));
    return {snapshot.gridX, snapshot.gridY, snapshot.gridZ};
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
    Mossgrid::Test::SessionPair
    connectWithSmallBuffers(std::size_t maxQueuedBytes = ClientSession::MaxQueuedBytes) {
        using asio::ip::tcp;
        tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        tcp::socket peer(context);
        peer.open(tcp::v4());
        peer.set_option(asio::socket_base::receive_buffer_size(16 << 10));
        peer.connect(acceptor.local_endpoint());
        tcp::socket accepted = acceptor.accept();
        accepted.set_option(asio::socket_base::send_buffer_size(16 << 10));
        return {std::move(peer),
                std::make_shared<ClientSession>(host.get(), std::move(accepted),
                                                ClientSession::DefaultHelloTimeout, nullptr, maxQueuedBytes)};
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

    // 15 x 15 grid items of 32 x 16 x 32 blocks, 128 KiB a snapshot: a view
    // of a few of them is more than a window of the session.
    void configureLargeGridItems(std::int32_t visibleRadius) {
        config.world.gridItemSizeXz = 32;
        config.world.gridItemSizeY = 16;
        config.world.sizeXzBlocks = 15 * 32;
        config.world.sizeYBlocks = 16;
        config.network.visibleSnapshotRadius = visibleRadius;
    }

    // A client that joins and reads its initial state whole, with the grid
    // items it was sent.
    std::pair<Mossgrid::Test::SessionPair, Server::GridItemTripleSet>
    joinAndRead(const std::string& uuid, std::size_t maxQueuedBytes = ClientSession::MaxQueuedBytes) {
        Mossgrid::Test::SessionPair c = connectWithSmallBuffers(maxQueuedBytes);
        c.session->start();
        const std::vector<std::uint8_t> hello = helloFrame(uuid);
        asio::write(c.peer, asio::buffer(hello));
        Server::GridItemTripleSet initial;
        for (;;) {
            const std::vector<std::uint8_t> frame = readFrame(c.peer);
            if (typeOf(frame) == Net::toCode(Net::MessageType::InitialStateComplete)) {
                break;
            }
            if (typeOf(frame) == Net::toCode(Net::MessageType::GridItemSnapshot)) {
                initial.insert(positionOf(frame));
            }
        }
        return {std::move(c), std::move(initial)};
    }

    // Puts the player over the middle of the grid item (gridX, 0, gridZ).
    void teleport(std::uint32_t id, std::int32_t gridX, std::int32_t gridZ) {
        withWorld([&](World& world) {
            const std::int32_t size = world.getGridConfig().itemSize;
            Player& player = playerIn(world, id);
            player.position.x = static_cast<float>(world.getMinLimits().x + gridX * size + size / 2);
            player.position.z = static_cast<float>(world.getMinLimits().z + gridZ * size + size / 2);
        });
    }

    // What a tick does with the blocks changed since the last one: one frame
    // each, handed to the session with the grid items they are in.
    std::vector<Net::BlockUpdate> sendBlockUpdates(ClientSession& session) {
        const std::vector<Net::BlockUpdate> updates = host->takeBlockUpdates();
        std::vector<SharedFrame> frames;
        for (const Net::BlockUpdate& update : updates) {
            frames.push_back(Server::encodeSharedFrame(Net::encodeBlockUpdate(update)));
        }
        session.sendBlockUpdates(frames, host->gridItemPositionsOf(updates),
                                 config.network.visibleSnapshotRadius);
        return updates;
    }

    asio::io_context context;
};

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
    EXPECT_LE(c.session->queuedBytes(), ClientSession::ViewWindowBytes + (64u << 10));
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
    EXPECT_LE(largestQueue, ClientSession::ViewWindowBytes + (64u << 10));
    const std::vector<std::uint8_t> end = readFrame(c.peer);
    ASSERT_EQ(typeOf(end), Net::toCode(MessageType::InitialStateComplete));
    EXPECT_FALSE(c.session->isSendingInitialState());
    EXPECT_EQ(typeOf(readFrame(c.peer)), Net::toCode(MessageType::TimeUpdate));
}

TEST_F(ClientSessionHello, ATeleportSendsItsWholeViewAsTheClientReadsAndDropsOnlyAClientThatDoesNot) {
    // 5 x 5 grid items in view; the not-reading bound is below a whole new view.
    configureLargeGridItems(2);
    constexpr std::size_t bound = std::size_t{2} << 20;
    startHost();
    haltEngine();

    auto [reader, readerInitial] = joinAndRead("uuid-reader", bound);
    auto [stuck, stuckInitial] = joinAndRead("uuid-stuck", bound);
    const std::uint32_t id = reader.session->boundPlayerId();
    // Into the grid item (12, 0, 12), whose view shares nothing with the
    // spawn's (around the world's centre, (7, 0, 7)).
    teleport(id, 12, 12);
    teleport(stuck.session->boundPlayerId(), 12, 12);
    std::size_t viewBytes = 0;
    Server::GridItemTripleSet expected;
    for (const Net::GridItemSnapshot& snapshot : host->createVisibleSnapshots(id, readerInitial, false)) {
        expected.insert({snapshot.gridX, snapshot.gridY, snapshot.gridZ});
        viewBytes += Net::encodeFrame(Net::encodeGridItemSnapshot(snapshot)).size();
    }
    ASSERT_EQ(expected.size(), 25u);
    ASSERT_GT(viewBytes, bound);

    reader.session->updateVisibleSnapshots();
    stuck.session->updateVisibleSnapshots();
    // The nearest first, then every grid item of the view, once.
    std::vector<std::uint8_t> frame = readFrame(reader.peer);
    ASSERT_EQ(typeOf(frame), Net::toCode(Net::MessageType::GridItemSnapshot));
    EXPECT_EQ(positionOf(frame), (Server::GridItemTriple{12, 0, 12}));
    Server::GridItemTripleSet received{positionOf(frame)};
    std::size_t largestQueue = 0;
    while (received.size() < expected.size()) {
        frame = readFrame(reader.peer);
        ASSERT_EQ(typeOf(frame), Net::toCode(Net::MessageType::GridItemSnapshot));
        EXPECT_TRUE(received.insert(positionOf(frame)).second);
        largestQueue = std::max(largestQueue, reader.session->queuedBytes());
    }
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(reader.session->isClosed());
    EXPECT_EQ(reader.session->unsentViewItems(), 0u);
    EXPECT_LE(largestQueue, ClientSession::ViewWindowBytes + (256u << 10));

    // The client that reads nothing holds a window and waits...
    EXPECT_FALSE(stuck.session->isClosed());
    EXPECT_LE(stuck.session->queuedBytes(), ClientSession::ViewWindowBytes + (256u << 10));
    EXPECT_GT(stuck.session->unsentViewItems(), 0u);
    // ...until what else it is sent passes the bound.
    const SharedFrame filler = Server::encodeSharedFrame(
        Net::Message(std::uint16_t{999}, std::vector<std::uint8_t>(256u << 10, 0xAB)));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 16 && !stuck.session->isClosed(); ++i) {
        stuck.session->sendFrame(filler);
        context.poll();
        context.restart();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stuck.session->isClosed());
    EXPECT_NE(err.find("not reading"), std::string::npos) << err;
    EXPECT_FALSE(reader.session->isClosed());
}

TEST_F(ClientSessionHello,
       AGridItemThatChangesWhileItWaitsGoesChangedAndAViewThatMovesAwayAndBackArrivesWhole) {
    // 7 x 7 grid items in view, far more than a window.
    configureLargeGridItems(3);
    startHost();
    haltEngine();

    auto [c, initial] = joinAndRead("uuid-reader");
    ClientSession& session = *c.session;
    const std::uint32_t id = session.boundPlayerId();
    // The initial state's last write is done: what waits from here on is new.
    runUntil([&] { return session.queuedBytes() == 0; });
    const auto view = [&] {
        const std::vector<Server::GridItemTriple> positions = host->unsentPositionsInView(id, {});
        return Server::GridItemTripleSet(positions.begin(), positions.end());
    };
    const auto blockIn = [&](const Server::GridItemTriple& item) {
        return withWorld([&](World& world) {
            return world.blockPosOf(GridItemPos(item.x, item.y, item.z),
                                    world.getGridConfig().cellIndex(3, 3, 3));
        });
    };
    const auto cellOf = [&](const BlockPos& p) {
        return withWorld([&](World& world) { return world.cellIndexOf(p); });
    };

    // What the client has been sent over the whole connection, and what it
    // holds of the grid items sent from here on, block updates applied.
    Server::GridItemTripleSet sent = initial;
    std::map<Server::GridItemTriple, std::vector<PackedBlock>> held;
    std::map<Server::GridItemTriple, int> updatesOf;
    std::size_t bytesRead = 0;
    const Server::GridItemTriple nearest{11, 0, 11};
    const Server::GridItemTriple farthest{14, 0, 14};
    const BlockPos inNearest = blockIn(nearest);
    const BlockPos inFarthest = blockIn(farthest);
    std::optional<std::size_t> farthestAt;
    PackedBlock farthestWordAsSent = 0;
    const auto take = [&](const std::vector<std::uint8_t>& frame) {
        const Net::Message message = messageOf(frame);
        if (message.type == Net::toCode(Net::MessageType::GridItemSnapshot)) {
            Net::GridItemSnapshot snapshot = Net::decodeGridItemSnapshot(message);
            const Server::GridItemTriple p{snapshot.gridX, snapshot.gridY, snapshot.gridZ};
            EXPECT_TRUE(sent.insert(p).second) << "grid item " << p.x << ", " << p.z << " sent again";
            if (p == farthest) {
                farthestAt = bytesRead;
                farthestWordAsSent = snapshot.blocks.at(cellOf(inFarthest));
            }
            held[p] = std::move(snapshot.blocks);
        } else if (message.type == Net::toCode(Net::MessageType::BlockUpdate)) {
            const Net::BlockUpdate update = Net::decodeBlockUpdate(message);
            const Server::GridItemTriple p = host->gridItemPositionsOf({update}).at(0);
            ++updatesOf[p];
            EXPECT_TRUE(sent.contains(p)) << "block update before grid item " << p.x << ", " << p.z;
            if (const auto item = held.find(p); item != held.end()) {
                item->second.at(cellOf(update.position)) = update.block;
            }
        } else {
            ADD_FAILURE() << "message type " << message.type;
        }
        bytesRead += frame.size();
    };

    // A teleport: the nearest grid items of its view go into the window, the
    // outer ones wait.
    teleport(id, 11, 11);
    const Server::GridItemTripleSet finalView = view();
    ASSERT_EQ(finalView.size(), 49u);
    session.updateVisibleSnapshots();
    ASSERT_GT(session.unsentViewItems(), 0u);
    const std::size_t queuedBeforeTheChange = session.queuedBytes();

    // One tick's changes: a block in the grid item sent first, and one in
    // the farthest, which waits.
    for (const BlockPos& p : {inNearest, inFarthest}) {
        host->applyBlockUpdate(Net::BlockUpdate{p, BlockData(p, BlockType::Rock).word, false});
    }
    ASSERT_EQ(sendBlockUpdates(session).size(), 2u);
    const PackedBlock farthestWord = withWorld([&](World& world) { return world.getBlock(inFarthest).word; });
    ASSERT_EQ(Packed::type(farthestWord), BlockType::Rock);

    // The view moves to (9, 11), which holds some of the waiting grid items
    // but not the farthest, and the client reads until one of the new view's
    // own has come...
    teleport(id, 9, 11);
    Server::GridItemTripleSet awayOnly;
    for (const Server::GridItemTriple& p : view()) {
        if (!finalView.contains(p) && !initial.contains(p)) {
            awayOnly.insert(p);
        }
    }
    ASSERT_FALSE(awayOnly.empty());
    ASSERT_FALSE(view().contains(farthest));
    session.updateVisibleSnapshots();
    while (std::ranges::none_of(awayOnly, [&](const auto& p) { return sent.contains(p); })) {
        take(readFrame(c.peer));
    }
    // ...then moves back while grid items of it still wait.
    teleport(id, 11, 11);
    session.updateVisibleSnapshots();
    EXPECT_GT(session.unsentViewItems(), 0u);
    while (session.unsentViewItems() > 0) {
        take(readFrame(c.peer));
    }
    // Everything queued by now comes before this frame.
    session.send(Net::encodeTimeUpdate(host->createTimeUpdate()));
    for (std::vector<std::uint8_t> frame = readFrame(c.peer);
         typeOf(frame) != Net::toCode(Net::MessageType::TimeUpdate); frame = readFrame(c.peer)) {
        take(frame);
    }

    EXPECT_FALSE(session.isClosed());
    for (const Server::GridItemTriple& p : finalView) {
        EXPECT_TRUE(sent.contains(p)) << "grid item " << p.x << ", " << p.z << " never sent";
    }
    // The farthest went after what was queued before its change, and with it.
    ASSERT_TRUE(farthestAt.has_value());
    EXPECT_GE(*farthestAt, queuedBeforeTheChange);
    EXPECT_EQ(farthestWordAsSent, farthestWord);
    // The nearest, sent before its change, got it as an update.
    EXPECT_EQ(updatesOf[nearest], 1);
    // The client holds what the world holds.
    for (const auto& [p, blocks] : held) {
        const bool same = withWorld(
            [&](World& world) { return world.getGridItem(GridItemPos(p.x, p.y, p.z))->blocks == blocks; });
        EXPECT_TRUE(same) << "grid item " << p.x << ", " << p.z;
    }
}
