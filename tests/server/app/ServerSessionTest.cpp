// End-to-end tests of the network server and its client sessions: the real
// server program on 127.0.0.1 with a tiny flat world, driven by clients that
// speak the protocol frame by frame with deadlines on every read.

#include "core/BlockData.h"
#include "net/Messages.h"
#include "tests/support/FramePeer.h"
#include "tests/support/PlayerPeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

using namespace Mossgrid;
using namespace std::chrono_literals;
using Mossgrid::Test::FramePeer;
using Mossgrid::Test::PeerTimedOut;
using Mossgrid::Test::ServerProcess;
using Mossgrid::Test::TempDir;
using Net::MessageType;

namespace {

constexpr auto Deadline = 10s;

Net::Message hello(const std::string& clientName, const std::string& uuid,
                   std::int32_t version = Net::ProtocolVersion) {
    return Mossgrid::Test::helloMessage(clientName, uuid, version);
}

Net::Message blockUpdate(std::int32_t x, std::int32_t y, std::int32_t z, BlockType type,
                         bool replace = false) {
    Net::BlockUpdate update;
    update.position = BlockPos(x, y, z);
    update.block = BlockData(BlockPos(x, y, z), type).word;
    update.replace = replace;
    return Net::encodeBlockUpdate(update);
}

// One connection speaking the protocol by hand.
using Client = Mossgrid::Test::PlayerPeer;

using Triple = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// The small world: 64 blocks wide centred on 0, grid items 8 blocks each way.
std::int32_t gridCoordinate(float block) {
    return (static_cast<std::int32_t>(std::floor(block)) + 32) / 8;
}

struct Server {
    TempDir dir;
    Mossgrid::Test::StartedServer started;

    explicit Server(const std::string& extraSections = "", const std::vector<std::string>& args = {},
                    const std::string& networkKeys = "")
        : started(Mossgrid::Test::startSmallServer(dir.path(), extraSections, args, networkKeys)) {}

    std::uint16_t port() const { return started.port; }
    ServerProcess& process() { return *started.process; }
};

} // namespace

TEST(ServerSession, HelloIsAnsweredInOrderEndingWithTheInitialState) {
    Server server;
    Client client(server.port());
    client.join("tester", "uuid-a");

    const std::vector<Net::Message>& seq = client.helloSequence;
    ASSERT_GE(seq.size(), 9u);
    const std::vector<MessageType> head = {MessageType::HelloReply,    MessageType::WorldInfo,
                                           MessageType::PlayerSpawn,   MessageType::PlayerJoined,
                                           MessageType::WeatherUpdate, MessageType::TimeUpdate,
                                           MessageType::SurvivalStatus};
    for (std::size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(seq[i].type, Net::toCode(head[i])) << "message " << i;
    }
    EXPECT_EQ(seq.back().type, Net::toCode(MessageType::InitialStateComplete));
    EXPECT_EQ(Net::decodeInitialStateComplete(seq.back()), 1u);

    const Net::HelloReply reply = Net::decodeHelloReply(seq[0]);
    EXPECT_EQ(reply.protocolVersion, 20);
    EXPECT_EQ(reply.serverName, "mossgrid-server");
    const Net::WorldInfo info = Net::decodeWorldInfo(seq[1]);
    EXPECT_EQ(info.gridWidth, 8);
    EXPECT_EQ(info.gridHeight, 4);
    EXPECT_EQ(info.itemSize, 8);
    EXPECT_EQ(info.itemHeight, 8);
    EXPECT_NE(client.spawn.playerId, 0u);
    const Net::PlayerJoined own = Net::decodePlayerJoined(seq[3]);
    EXPECT_EQ(own.playerId, client.spawn.playerId);
    // A player is shown its own uuid.
    EXPECT_EQ(own.profile.uuid, "uuid-a");

    // Exactly the non-empty grid items in view: the bottom layer within two
    // grid items of the spawn, each once.
    std::set<Triple> expected;
    const std::int32_t cx = gridCoordinate(client.spawn.x);
    const std::int32_t cz = gridCoordinate(client.spawn.z);
    for (std::int32_t x = std::max(0, cx - 2); x <= std::min(7, cx + 2); ++x) {
        for (std::int32_t z = std::max(0, cz - 2); z <= std::min(7, cz + 2); ++z) {
            expected.insert({x, 0, z});
        }
    }
    std::set<Triple> sent;
    for (std::size_t i = head.size(); i + 1 < seq.size(); ++i) {
        ASSERT_EQ(seq[i].type, Net::toCode(MessageType::GridItemSnapshot)) << "message " << i;
        const Net::GridItemSnapshot snapshot = Net::decodeGridItemSnapshot(seq[i]);
        EXPECT_TRUE(sent.insert({snapshot.gridX, snapshot.gridY, snapshot.gridZ}).second);
        EXPECT_EQ(snapshot.blocks.size(), 512u);
    }
    EXPECT_EQ(sent, expected);

    // Tick traffic follows: time and weather every tick, survival status.
    client.waitFor(MessageType::TimeUpdate);
    client.waitFor(MessageType::WeatherUpdate);
    client.waitFor(MessageType::SurvivalStatus);

    EXPECT_TRUE(server.process().waitForStdout("hello from tester, protocol=20\n", Deadline));
    EXPECT_NE(server.process().stdoutText().find("client connected: 127.0.0.1:"), std::string::npos);
}

TEST(ServerSession, PlayersSeeEachOtherJoinAndLeaveWithoutEachOthersUuid) {
    Server server;
    Client a(server.port());
    a.join("alice", "uuid-alice");
    Client b(server.port());
    b.join("bob", "uuid-bob");

    // Bob's roster holds Alice without her uuid and himself with his.
    std::vector<Net::PlayerJoined> roster;
    for (const Net::Message& m : b.helloSequence) {
        if (m.type == Net::toCode(MessageType::PlayerJoined)) {
            roster.push_back(Net::decodePlayerJoined(m));
        }
    }
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].playerId, a.spawn.playerId);
    EXPECT_EQ(roster[0].profile.name, "alice");
    EXPECT_EQ(roster[0].profile.uuid, "");
    EXPECT_EQ(roster[1].playerId, b.spawn.playerId);
    EXPECT_EQ(roster[1].profile.uuid, "uuid-bob");

    // The tick's join reaches both: Alice without Bob's uuid, Bob with it.
    const Net::PlayerJoined seenByA =
        Net::decodePlayerJoined(a.waitFor(MessageType::PlayerJoined, [&](auto& m) {
            return Net::decodePlayerJoined(m).playerId == b.spawn.playerId;
        }));
    EXPECT_EQ(seenByA.profile.name, "bob");
    EXPECT_EQ(seenByA.profile.uuid, "");
    const Net::PlayerJoined seenByB =
        Net::decodePlayerJoined(b.waitFor(MessageType::PlayerJoined, [&](auto& m) {
            return Net::decodePlayerJoined(m).playerId == b.spawn.playerId;
        }));
    EXPECT_EQ(seenByB.profile.uuid, "uuid-bob");

    // Both move: Alice sees Bob's object.
    a.waitFor(MessageType::ObjectUpdate,
              [&](auto& m) { return Net::decodeObjectUpdate(m).objectId == b.spawn.playerId; });

    // Bob goes away without a word; Alice is told at the next tick.
    b.peer.close();
    const Net::Message left = a.waitFor(MessageType::PlayerLeft);
    EXPECT_EQ(Net::decodePlayerLeft(left), b.spawn.playerId);
}

TEST(ServerSession, BlockEditsReachEveryClientHoldingTheGridItem) {
    Server server;
    Client a(server.port());
    a.join("alice", "uuid-alice");
    Client b(server.port());
    b.join("bob", "uuid-bob");
    // Both views hold grid item (1, 0, 1): blocks x and z from -24 to -17.
    const std::int32_t x = -20;
    const std::int32_t z = -20;

    const auto isUpdateAt = [](std::int32_t ux, std::int32_t uy, std::int32_t uz) {
        return [=](const Net::Message& m) {
            const Net::BlockUpdate u = Net::decodeBlockUpdate(m);
            return u.position == BlockPos(ux, uy, uz);
        };
    };

    // A block in the grass layer's grid item reaches both, the requester too.
    a.peer.sendMessage(blockUpdate(x, 1, z, BlockType::Rock));
    for (Client* c : {&a, &b}) {
        const Net::BlockUpdate u =
            Net::decodeBlockUpdate(c->waitFor(MessageType::BlockUpdate, isUpdateAt(x, 1, z)));
        EXPECT_EQ(Packed::type(u.block), BlockType::Rock);
    }

    // A block in a grid item that was empty, and so never sent, arrives as
    // the whole grid item.
    a.peer.sendMessage(blockUpdate(x, 10, z, BlockType::Rock));
    for (Client* c : {&a, &b}) {
        const Net::GridItemSnapshot snapshot =
            Net::decodeGridItemSnapshot(c->waitFor(MessageType::GridItemSnapshot, [](const Net::Message& m) {
                const Net::GridItemSnapshot s = Net::decodeGridItemSnapshot(m);
                return s.gridX == 1 && s.gridY == 1 && s.gridZ == 1;
            }));
        // Local (4, 2, 4): index z + 8 * (x + 8 * y).
        const std::size_t index = 4 + 8 * (4 + 8 * 2);
        ASSERT_EQ(snapshot.blocks.size(), 512u);
        EXPECT_EQ(Packed::type(snapshot.blocks[index]), BlockType::Rock);
    }
    // From then on that grid item gets block updates.
    b.peer.sendMessage(blockUpdate(x, 11, z, BlockType::Soil));
    for (Client* c : {&a, &b}) {
        c->waitFor(MessageType::BlockUpdate, isUpdateAt(x, 11, z));
    }

    // A refused edit (a non-empty block changed without replace) is answered
    // with the block as it is.
    a.peer.sendMessage(blockUpdate(x, 0, z, BlockType::Soil));
    const Net::BlockUpdate corrected =
        Net::decodeBlockUpdate(a.waitFor(MessageType::BlockUpdate, isUpdateAt(x, 0, z)));
    EXPECT_EQ(Packed::type(corrected.block), BlockType::Grass);
}

TEST(ServerSession, RefillRequestsAreRateLimited) {
    Server server;
    Client client(server.port());
    client.join("alice", "uuid-alice");

    const auto isReplyTo = [](std::uint64_t id) {
        return [id](const Net::Message& m) { return Net::decodeRefillResult(m).requestId == id; };
    };
    client.peer.sendMessage(Net::encodeRefillRequest(1));
    client.peer.sendMessage(Net::encodeRefillRequest(2));
    const Net::RefillResult first =
        Net::decodeRefillResult(client.waitFor(MessageType::RefillResult, isReplyTo(1)));
    EXPECT_NE(first.message, "Please wait before refilling again");
    const Net::RefillResult second =
        Net::decodeRefillResult(client.waitFor(MessageType::RefillResult, isReplyTo(2)));
    EXPECT_EQ(second, (Net::RefillResult{2, false, 0.0, 0.0, 0.0, 0, "Please wait before refilling again"}));

    std::this_thread::sleep_for(300ms);
    client.peer.sendMessage(Net::encodeRefillRequest(3));
    const Net::RefillResult third =
        Net::decodeRefillResult(client.waitFor(MessageType::RefillResult, isReplyTo(3)));
    EXPECT_NE(third.message, "Please wait before refilling again");
}

TEST(ServerSession, RequestsBeforeTheHelloAreIgnored) {
    Server server;
    Client client(server.port());
    client.peer.sendMessage(Net::encodeInputCommand(Net::InputCommand{5, Net::MovementFlags::Forward, 0, 0}));
    client.peer.sendMessage(blockUpdate(-20, 1, -20, BlockType::Rock));
    client.peer.sendMessage(Net::encodeChatRequest("hi"));
    client.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{7, "time"}));
    client.peer.sendMessage(Net::encodeRefillRequest(8));
    EXPECT_TRUE(server.process().waitForStderr("ignoring input for wrong player id: 5, session player id=0\n",
                                               Deadline));

    // Nothing answered them, and the block stayed empty.
    client.join("alice", "uuid-alice");
    for (const Net::Message& m : client.helloSequence) {
        EXPECT_NE(m.type, Net::toCode(MessageType::CommandResult));
        EXPECT_NE(m.type, Net::toCode(MessageType::RefillResult));
        EXPECT_NE(m.type, Net::toCode(MessageType::ChatMessage));
        if (m.type == Net::toCode(MessageType::GridItemSnapshot)) {
            const Net::GridItemSnapshot s = Net::decodeGridItemSnapshot(m);
            if (s.gridX == 1 && s.gridY == 0 && s.gridZ == 1) {
                EXPECT_EQ(Packed::type(s.blocks[4 + 8 * (4 + 8 * 1)]), BlockType::Empty);
            }
        }
    }
}

TEST(ServerSession, MalformedFramesCloseOnlyTheirOwnSession) {
    Server server;
    Client bystander(server.port());
    bystander.join("alice", "uuid-alice");

    // Written by hand: the codec refuses to write an oversized header.
    const auto header = [](std::uint32_t length, std::uint16_t type) {
        return std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8),  static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(type >> 8),    static_cast<std::uint8_t>(type)};
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    std::vector<std::uint8_t> badString = header(12, Net::toCode(MessageType::Hello));
    // Version 20, then a name said to be 1000 bytes long in a 12-byte payload.
    badString.insert(badString.end(), {20, 0, 0, 0, 0xE8, 0x03, 0, 0, 'a', 'b', 'c', 'd'});
    std::vector<std::uint8_t> shortBlock = header(3, Net::toCode(MessageType::BlockUpdate));
    shortBlock.insert(shortBlock.end(), {1, 2, 3});
    const std::vector<Case> cases = {
        {"oversized header", header(Net::MaxPayloadSize + 1, 1), "protocol error: Payload is too large\n"},
        {"short payload", shortBlock, "protocol error: Unexpected end of payload\n"},
        {"bad string length", badString, "protocol error: Unexpected end of payload while reading string\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.port());
        client.peer.sendBytes(c.bytes);
        EXPECT_TRUE(client.peer.waitForEnd(Deadline));
        EXPECT_TRUE(server.process().waitForStderr(c.error, Deadline)) << server.process().stderrText();
    }

    // An unknown type is reported and the session reads on.
    Client client(server.port());
    client.peer.sendMessage(Net::Message(std::uint16_t{999}, {1, 2, 3}));
    EXPECT_TRUE(server.process().waitForStderr("unexpected message type: 999\n", Deadline));
    client.join("bob", "uuid-bob");

    // The bound client was never disturbed.
    bystander.waitFor(MessageType::PlayerJoined,
                      [&](auto& m) { return Net::decodePlayerJoined(m).playerId == client.spawn.playerId; });
    bystander.waitFor(MessageType::TimeUpdate);
}

TEST(ServerSession, HelloProblemsCloseTheSessionWithoutLeavingAPlayer) {
    Server server;
    {
        Client old(server.port());
        old.peer.sendMessage(hello("old", "uuid-old", 19));
        EXPECT_TRUE(old.peer.waitForEnd(Deadline));
        EXPECT_TRUE(server.process().waitForStdout("hello from old, protocol=19\n", Deadline));
        EXPECT_TRUE(server.process().waitForStderr(
            "protocol error: Client protocol version does not match server protocol version\n", Deadline));
    }
    {
        Client twice(server.port());
        twice.join("twice", "uuid-twice");
        twice.peer.sendMessage(hello("twice", "uuid-twice"));
        EXPECT_TRUE(twice.peer.waitForEnd(Deadline));
    }

    // The next player finds nobody else in the world.
    Client next(server.port());
    next.join("next", "uuid-next");
    std::vector<std::uint32_t> roster;
    for (const Net::Message& m : next.helloSequence) {
        if (m.type == Net::toCode(MessageType::PlayerJoined)) {
            roster.push_back(Net::decodePlayerJoined(m).playerId);
        }
    }
    EXPECT_EQ(roster, std::vector<std::uint32_t>{next.spawn.playerId});
}

TEST(ServerSession, ClientNamesAreEscapedInConsoleLines) {
    Server server;
    Client client(server.port());
    client.join(std::string("evil\nname\x1b[31m") + std::string(100, 'x'), "uuid-evil");
    const std::string expected =
        "hello from evil\\x0aname\\x1b[31m" + std::string(64 - 14, 'x') + "..., protocol=20\n";
    EXPECT_TRUE(server.process().waitForStdout(expected, Deadline)) << server.process().stdoutText();
}

TEST(ServerSession, AnnouncedPayloadsCostNoMemoryBeforeTheyArrive) {
    Server server;
    const auto rssKiB = [&] {
        std::ifstream status("/proc/" + std::to_string(server.process().pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0L;
    };
    // Warm up the session path once.
    {
        Client warm(server.port());
        warm.join("warm", "uuid-warm");
    }
    const long before = rssKiB();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<Client>(server.port()));
        // A maximal hello announced, ten bytes of it sent.
        auto bytes = Net::MessageHeader{Net::MaxPayloadSize, Net::toCode(MessageType::Hello)}.toNetwork();
        std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
        frame.insert(frame.end(), 10, 0);
        clients.back()->peer.sendBytes(frame);
    }
    // Wait for all seventeen connection lines, then give the reads a moment.
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    const auto connections = [&] {
        const std::string out = server.process().stdoutText();
        std::size_t count = 0;
        for (std::size_t at = out.find("client connected"); at != std::string::npos;
             at = out.find("client connected", at + 1)) {
            ++count;
        }
        return count;
    };
    while (connections() < 17 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(connections(), 17u);
    std::this_thread::sleep_for(300ms);
    const long after = rssKiB();
    // Sixteen full buffers would be 256 MiB.
    EXPECT_LT(after - before, 64 * 1024) << "before " << before << " KiB, after " << after << " KiB";
}

TEST(ServerSession, CommandsRunForAdministratorsAndAreRefusedToOthers) {
    Server server("[admin]\nplayer_uuids = [\"uuid-admin\"]\n");
    Client admin(server.port());
    admin.join("admin", "uuid-admin");
    Client other(server.port());
    other.join("other", "uuid-other");

    const auto isReplyTo = [](std::uint64_t id) {
        return [id](const Net::Message& m) { return Net::decodeCommandResult(m).requestId == id; };
    };
    admin.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{11, "/pos"}));
    const Net::CommandResult position =
        Net::decodeCommandResult(admin.waitFor(MessageType::CommandResult, isReplyTo(11)));
    EXPECT_TRUE(position.success) << position.text;
    EXPECT_FALSE(position.text.empty());

    other.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{12, "/pos"}));
    const Net::CommandResult refused =
        Net::decodeCommandResult(other.waitFor(MessageType::CommandResult, isReplyTo(12)));
    EXPECT_EQ(refused, (Net::CommandResult{12, false,
                                           "Permission denied: this player is not a server administrator."}));

    // A text over 512 bytes gets no answer at all; an empty one reaches the
    // world host, which answers it. Replies come in order, so the answer to
    // 14 arriving first shows that 13 got none.
    admin.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{13, std::string(513, 'x')}));
    admin.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{14, ""}));
    const Net::CommandResult empty = Net::decodeCommandResult(admin.waitFor(MessageType::CommandResult));
    EXPECT_EQ(empty.requestId, 14u);
    EXPECT_FALSE(empty.success);
}

TEST(ServerSession, CommandsAreRateLimitedSoThatRefusalsCannotFloodTheLog) {
    Server server;
    Client client(server.port());
    client.join("other", "uuid-other");
    for (std::uint64_t id = 1; id <= 8; ++id) {
        client.peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{id, "/pos"}));
    }
    for (std::uint64_t id = 1; id <= 8; ++id) {
        const Net::CommandResult result =
            Net::decodeCommandResult(client.waitFor(MessageType::CommandResult));
        EXPECT_EQ(result.requestId, id);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.text, id <= 5 ? "Permission denied: this player is not a server administrator."
                                       : "Please wait before sending another command");
    }
    // Only the five that ran are in the log.
    const std::string log = TempDir::readFile(server.dir / "server.log");
    std::size_t lines = 0;
    for (std::size_t at = log.find(" AdminCommand "); at != std::string::npos;
         at = log.find(" AdminCommand ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 5u) << log;
}

TEST(ServerSession, ChatIsBroadcastAtMostFiveLinesInTwoSeconds) {
    Server server;
    Client speaker(server.port());
    speaker.join("speaker", "uuid-speaker");
    Client listener(server.port());
    listener.join("listener", "uuid-listener");

    const auto isLine = [](const std::string& text) {
        return [text](const Net::Message& m) { return Net::decodeChatMessage(m).text == text; };
    };
    std::vector<std::string> heard[2];
    const auto collectInto = [](std::vector<std::string>& lines) {
        return [&lines](const Net::Message& m) {
            if (m.type == Net::toCode(MessageType::ChatMessage)) {
                lines.push_back(Net::decodeChatMessage(m).text);
            }
        };
    };
    for (int i = 1; i <= 6; ++i) {
        speaker.peer.sendMessage(Net::encodeChatRequest("line " + std::to_string(i)));
    }
    // The two seconds run from the moment the server took line 1, which is
    // before its echo of line 5 arrives here.
    heard[0].push_back(Net::decodeChatMessage(speaker.waitFor(MessageType::ChatMessage, isLine("line 5"),
                                                              Deadline, collectInto(heard[0])))
                           .text);
    std::this_thread::sleep_for(2100ms);
    speaker.peer.sendMessage(Net::encodeChatRequest("line 7"));

    Client* const clients[] = {&speaker, &listener};
    for (int i = 0; i < 2; ++i) {
        const Net::ChatMessage last = Net::decodeChatMessage(
            clients[i]->waitFor(MessageType::ChatMessage, isLine("line 7"), Deadline, collectInto(heard[i])));
        EXPECT_EQ(last.playerId, speaker.spawn.playerId);
        EXPECT_EQ(last.senderName, "speaker");
        EXPECT_EQ(heard[i], (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5"}))
            << i;
    }
}

TEST(ServerSession, AStopSavesConnectedPlayersAndARejoinRestoresThem) {
    TempDir dir;
    Net::ObjectUpdate last;
    {
        Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(dir.path());
        Client client(server.port);
        client.join("keeper", "uuid-keeper");
        // Walk for a while, then stand still until the position settles.
        client.peer.sendMessage(Net::encodeInputCommand(
            Net::InputCommand{client.spawn.playerId, Net::MovementFlags::Forward, 0.0f, 0.0f}));
        std::this_thread::sleep_for(600ms);
        client.peer.sendMessage(
            Net::encodeInputCommand(Net::InputCommand{client.spawn.playerId, 0, 0.0f, 0.0f}));
        const auto own = [&](const Net::Message& m) {
            return Net::decodeObjectUpdate(m).objectId == client.spawn.playerId;
        };
        last = Net::decodeObjectUpdate(client.waitFor(MessageType::ObjectUpdate, own));
        for (int settled = 0; settled < 10;) {
            const Net::ObjectUpdate next =
                Net::decodeObjectUpdate(client.waitFor(MessageType::ObjectUpdate, own));
            settled = (next.x == last.x && next.y == last.y && next.z == last.z) ? settled + 1 : 0;
            last = next;
        }
        ASSERT_TRUE(server.process->signal(SIGTERM));
        EXPECT_EQ(server.process->wait(60s), 0);
    }
    EXPECT_NE(TempDir::readFile(dir / "world-data" / "player-state.toml").find("uuid-keeper"),
              std::string::npos);

    Mossgrid::Test::StartedServer again = Mossgrid::Test::startSmallServer(dir.path());
    Client client(again.port);
    client.join("keeper", "uuid-keeper");
    EXPECT_TRUE(again.process->waitForStdout("restore player id=1", Deadline)) << again.process->stdoutText();
    EXPECT_NEAR(client.spawn.x, last.x, 0.01);
    EXPECT_NEAR(client.spawn.y, last.y, 0.01);
    EXPECT_NEAR(client.spawn.z, last.z, 0.01);
}

// A stop ends each connection in order: a client still sending its input
// reads the end of the stream, not a reset that could cut short what it had
// still to read.
TEST(ServerSession, AStopEndsEveryConnectionInOrder) {
    TempDir dir;
    Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(dir.path());
    Client client(server.port);
    client.join("stayer", "uuid-stayer");
    const Net::Message input = Net::encodeInputCommand(
        Net::InputCommand{client.spawn.playerId, Net::MovementFlags::Forward, 0.0f, 0.0f});
    ASSERT_TRUE(server.process->signal(SIGTERM));

    // Input goes on, a frame every 50 ms, until the server's end arrives.
    std::error_code end;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto nextInput = std::chrono::steady_clock::now();
    while (!end && std::chrono::steady_clock::now() < deadline) {
        try {
            if (std::chrono::steady_clock::now() >= nextInput) {
                client.peer.sendMessage(input);
                nextInput += 50ms;
            }
            client.peer.readBytes(1, 20ms);
        } catch (const std::system_error& e) {
            end = e.code();
        } catch (const PeerTimedOut&) {
        }
    }
    EXPECT_EQ(end, asio::error::eof) << end.message();
    client.peer.close();
    EXPECT_EQ(server.process->wait(60s), 0);
}

TEST(ServerSession, RunningOutOfFileHandlesNeitherSpinsNorFloodsTheConsole) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers test memory through a pipe; without a free file handle
    // they take sound objects for broken ones and end the server.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    Server server;
    const pid_t pid = server.process().pid();
    std::size_t openFiles = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++openFiles;
    }
    // Room for a few more sessions only.
    const rlimit limit{openFiles + 4, openFiles + 4};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    {
        std::vector<std::unique_ptr<FramePeer>> crowd;
        for (int i = 0; i < 24; ++i) {
            crowd.push_back(std::make_unique<FramePeer>(FramePeer::connect(server.port())));
        }
        ASSERT_TRUE(server.process().waitForStderr("accept error: ", Deadline));
        std::this_thread::sleep_for(1500ms);
        const std::string err = server.process().stderrText();
        std::size_t lines = 0;
        for (std::size_t at = err.find("accept error: "); at != std::string::npos;
             at = err.find("accept error: ", at + 1)) {
            ++lines;
        }
        // One line a second at most, where a spinning acceptor writes thousands.
        EXPECT_LE(lines, 3u) << err.substr(0, 2000);
    }

    // Once the handles are free again the server accepts as before.
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(server.process().wait(0ms))
        << server.process().stdoutText() << server.process().stderrText();
    Client client(server.port());
    client.join("late", "uuid-late");
    EXPECT_NE(client.spawn.playerId, 0u);
}

TEST(ServerSession, IdleAndSurplusConnectionsAreClosed) {
    Server server("", {},
                  "hello_timeout_seconds = 0.5\nmax_connections = 3\nmax_connections_per_address = 2\n");

    // Silent connections go once the hello time is up; a welcomed one stays.
    FramePeer silent = FramePeer::connect(server.port());
    Client alice(server.port());
    alice.join("alice", "uuid-alice");
    EXPECT_TRUE(silent.waitForEnd(Deadline));
    EXPECT_TRUE(server.process().waitForStderr(" sent no hello in time, closing the connection\n", Deadline));
    std::this_thread::sleep_for(600ms);
    alice.waitFor(MessageType::TimeUpdate);

    // Two from one address; the third is closed at once.
    Client bob(server.port());
    bob.join("bob", "uuid-bob");
    Client third(server.port());
    EXPECT_TRUE(third.peer.waitForEnd(Deadline));
    EXPECT_TRUE(server.process().waitForStderr(
        "refusing a connection from 127.0.0.1: too many connections from this address\n", Deadline));

    // Another address fills the server; one more from a third address is turned away.
    Client carol(server.port(), "127.0.0.2");
    carol.join("carol", "uuid-carol");
    Client dave(server.port(), "127.0.0.3");
    EXPECT_TRUE(dave.peer.waitForEnd(Deadline));

    // A place that comes free is taken again.
    carol.peer.close();
    alice.waitFor(MessageType::PlayerLeft);
    Client erin(server.port(), "127.0.0.3");
    erin.join("erin", "uuid-erin");
    EXPECT_NE(erin.spawn.playerId, 0u);
}
