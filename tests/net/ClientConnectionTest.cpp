/*
 * Exercises ClientConnection against a scripted loopback server, which plays the server's end of
 * the framed protocol through a FramePeer. Most tests use Connected to run a full handshake
 * (hello, reply, world info, spawn, optional initial state, completion) and then script what the
 * server sends or reads afterwards. Tests cover the state kept from the handshake and how a
 * handshake fails or is bounded by time, cancel and size. They also cover how the background
 * reader sorts messages into take queues, how sends are framed, numbered and bounded, and how
 * close() and connection loss set isRunning() and lossReason().
 */
#include "net/ClientConnection.h"

#include "net/ClientLimits.h"
#include "net/FrameWriter.h"
#include "net/Messages.h"
#include "tests/support/ErrorText.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Net;
using Mossgrid::Test::errorText;
using Mossgrid::Test::FramePeer;
using Mossgrid::Test::LoopbackListener;
using Mossgrid::Test::ScriptedServer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed profile, so answerHello can compare the profile carried in the client's hello field by
// field with the one every test client is built with.
PlayerProfile clientProfile() {
    PlayerProfile profile;
    profile.uuid = "5b1e0c2a-0000-4000-8000-000000000001";
    profile.name = "Ada";
    profile.appearance.appearanceSeed = 77;
    profile.appearance.hairColor = 3;
    return profile;
}

// 8 x 4 x 8 grid items of 2 x 1 x 2 blocks.
const WorldInfo SampleWorld{20, 8, 4, 2, 1, -64, -96, -64, -96, 96, 64, 96};
const PlayerSpawn SampleSpawn{7, 1.5f, 20.0f, -3.0f, 0.6f, 1.8f, 0.6f};

// Reads the client's hello, checks it and answers with the given messages.
void answerHello(FramePeer& peer, const std::vector<Message>& answers) {
    // The hello is decoded and checked first; the answers are sent even when a check fails, so the
    // client is not left waiting and a failed EXPECT shows up in the server's failure text.
    const Hello hello = decodeHello(peer.readMessage());
    EXPECT_EQ(hello.protocolVersion, ProtocolVersion);
    EXPECT_EQ(hello.clientName, "mossgrid-client");
    EXPECT_EQ(hello.profile, clientProfile());
    for (const Message& answer : answers) {
        peer.sendMessage(answer);
    }
}

// The three messages every handshake starts with, in the order the client reads them: hello reply,
// world info, player spawn. A different version lets a test offer a mismatched server.
std::vector<Message> opening(std::int32_t version = ProtocolVersion) {
    return {encodeHelloReply({version, "Moss test server"}), encodeWorldInfo(SampleWorld),
            encodePlayerSpawn(SampleSpawn)};
}

// Extra initial-state messages go between the opening and the completion message, which is always
// last, so the client finishes its handshake only after taking all of them.
std::vector<Message> fullHandshake(std::vector<Message> initialState = {}) {
    std::vector<Message> answers = opening();
    answers.insert(answers.end(), initialState.begin(), initialState.end());
    answers.push_back(encodeInitialStateComplete(1));
    return answers;
}

// Polls pred every millisecond until it holds, so tests can wait for work done on the client's
// reader thread without a fixed sleep.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = Mossgrid::Test::PeerTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // The deadline is checked only after pred has failed, so pred runs at least once and a
        // true result right at the deadline still counts.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Connects a client through a full handshake with the given initial state;
// the server's end is then the test's.
struct Connected {
    // The initial state is captured by copy, so the server's handler owns its messages
    // independently of this constructor's parameter.
    explicit Connected(std::vector<Message> initialState = {})
        : server([initialState](FramePeer& peer) { answerHello(peer, fullHandshake(initialState)); }) {
        // One attempt with no retry delay; a handshake failure throws out of the constructor and
        // fails the test.
        client.connect("127.0.0.1", server.port(), 1, 0);
        EXPECT_EQ(server.failure(), "");
    }

    // Declared before server, so it is constructed first; members are destroyed in reverse, so
    // server is torn down before client.
    ClientConnection client{"mossgrid-client", clientProfile()};
    ScriptedServer server;
};

// Every test snapshot sits at [x, 0, 1], the coordinates quoted in the handshake failure texts
// below.
GridItemSnapshot snapshot(std::int32_t x, std::vector<PackedBlock> blocks) {
    return {x, 0, 1, std::move(blocks)};
}

// Chat records differ only by id and the text built from it, so chat(1) and chat(2) compare
// unequal.
ChatMessage chat(std::uint64_t id) {
    return {id, 3, "Bo", "hello " + std::to_string(id)};
}

} // namespace

// Initial-state messages other than snapshots are interleaved between snapshots to show that
// connect() keeps them for the live queues instead of dropping or rejecting them.
TEST(ClientConnection, HandshakeKeepsServerStateAndQueuesRecordsBetweenSnapshots) {
    const GridItemSnapshot first = snapshot(1, {0, 5, 9, 0x0000010203FF1004ull});
    const GridItemSnapshot empty = snapshot(2, {0, 0, 0, 0});
    const GridItemSnapshot last = snapshot(3, {1, 0, 0, 0});
    const PlayerJoined joined{4, clientProfile()};
    const WeatherUpdate weather{0.5f, -1.0f, {{11, 1.0f, 2.0f, 10.0f, 0.5f, 0.25f}}};
    const TimeUpdate time{3, 0.25f, 1200.0f, 0.5f, true};
    const SurvivalStatus survival{true, 50.0, 100.0, 0.0, 2000.0, 0.5, 1.0, 60.0};

    Connected c({encodeGridItemSnapshot(first), encodePlayerJoined(joined), encodeWeatherUpdate(weather),
                 encodeGridItemSnapshot(empty), encodeTimeUpdate(time), encodeSurvivalStatus(survival),
                 encodeGridItemSnapshot(last)});
    ClientConnection& client = c.client;

    EXPECT_EQ(client.serverName(), "Moss test server");
    EXPECT_EQ(client.serverProtocolVersion(), 20);
    EXPECT_EQ(client.worldInfo(), SampleWorld);
    EXPECT_EQ(client.playerSpawn(), SampleSpawn);
    EXPECT_EQ(client.initialSnapshots(), (std::vector<GridItemSnapshot>{first, empty, last}));
    // initialBlockCount counts non-zero blocks: first has 5, 9 and the packed value (3), empty has
    // none (0), last has 1, giving 4.
    EXPECT_EQ(client.initialSnapshotCount(), 3);
    EXPECT_EQ(client.initialBlockCount(), 4); // the empty snapshot counts as a snapshot, adds no block
    EXPECT_TRUE(client.isRunning());
    EXPECT_EQ(client.lossReason(), "");

    // What arrived between the snapshots waits in the queues for the first frame.
    EXPECT_EQ(client.takeJoinedPlayers(), std::vector<PlayerJoined>{joined});
    EXPECT_EQ(client.takeWeatherUpdates(), std::vector<WeatherUpdate>{weather});
    EXPECT_EQ(client.takeTimeUpdates(), std::vector<TimeUpdate>{time});
    EXPECT_EQ(client.takeSurvivalStatuses(), std::vector<SurvivalStatus>{survival});
    // Handshake snapshots go to initialSnapshots(), not to the live snapshot queue, which is
    // therefore empty here.
    EXPECT_TRUE(client.takeGridItemSnapshots().empty());
    EXPECT_TRUE(client.takeJoinedPlayers().empty());
}

TEST(ClientConnection, InitialStateMayBeEmpty) {
    Connected c;
    EXPECT_TRUE(c.client.initialSnapshots().empty());
    EXPECT_EQ(c.client.initialSnapshotCount(), 0);
    EXPECT_EQ(c.client.initialBlockCount(), 0);
}

// After close() the server must see exactly one Disconnect with an empty payload and then the end
// of the stream.
TEST(ClientConnection, CloseSaysDisconnectJoinsTheReaderAndMayBeRepeated) {
    Connected c;
    FramePeer& peer = c.server.peer();
    c.client.close();
    EXPECT_FALSE(c.client.isRunning());
    EXPECT_EQ(c.client.lossReason(), ""); // closing is no failure

    // The Disconnect is the first message the server reads after the handshake, since nothing else
    // was sent.
    const Message disconnect = peer.readMessage();
    EXPECT_EQ(disconnect.type, toCode(MessageType::Disconnect));
    EXPECT_TRUE(disconnect.payload.empty());
    EXPECT_TRUE(peer.waitForEnd());

    // A second close() on a closed connection neither throws nor restarts anything.
    c.client.close();
    EXPECT_FALSE(c.client.isRunning());
}

// One scripted handshake: the messages the server answers with, raw bytes sent after them, and the
// exact text connect() must throw.
struct HandshakeFailure {
    const char* name;
    std::vector<Message> answers;
    Bytes rawTail; // sent after the answers
    std::string expected;
};

namespace {

// The opening with the given world, then one snapshot at each x.
std::vector<Message> withSnapshots(const WorldInfo& world, const std::vector<std::int32_t>& xs,
                                   std::size_t blocks = 4) {
    // Each snapshot gets `blocks` blocks of value 1; the default of 4 matches the 2 x 1 x 2 items
    // of SampleWorld.
    std::vector<Message> answers = {encodeHelloReply({ProtocolVersion, "Moss test server"}),
                                    encodeWorldInfo(world), encodePlayerSpawn(SampleSpawn)};
    for (const std::int32_t x : xs) {
        answers.push_back(encodeGridItemSnapshot(snapshot(x, std::vector<PackedBlock>(blocks, 1))));
    }
    return answers;
}

// Starts from SampleWorld so only the grid shape differs; the remaining fields keep their sample
// values.
WorldInfo withGrid(std::int32_t gridWidth, std::int32_t gridHeight, std::int32_t itemSize,
                   std::int32_t itemHeight) {
    WorldInfo world = SampleWorld;
    world.gridWidth = gridWidth;
    world.gridHeight = gridHeight;
    world.itemSize = itemSize;
    world.itemHeight = itemHeight;
    return world;
}

} // namespace

// Each case runs its own server and client; the client must throw the expected text and end not
// running, and the server must see no protocol surprise.
TEST(ClientConnection, HandshakeFailuresLeaveConnect) {
    Message shortSpawn = encodePlayerSpawn(SampleSpawn);
    // Cutting the spawn payload to 10 bytes makes the decoder run out of bytes, hence "Unexpected
    // end of payload".
    shortSpawn.payload.resize(10);
    std::vector<Message> objectBeforeComplete = opening();
    // An object update is a live message, refused while the initial state is still arriving.
    objectBeforeComplete.push_back(encodeObjectUpdate({9, 1, 2, 3, 0, 0, 0, 0, 0, 0}));
    std::vector<Message> spawnTooShort = opening();
    spawnTooShort.back() = shortSpawn;

    // For the oversize world, 300 x 300 x 300 = 27,000,000 grid items exceeds the 16,777,216 cap.
    // For "outside the grid", width 2 makes x = 2 one past the last column. With 2 x 1 x 2 items,
    // a grid item must carry 4 blocks, so 5 is refused.
    const std::vector<HandshakeFailure> cases = {
        {"world info in place of the reply", {encodeWorldInfo(SampleWorld)}, {}, "Unexpected message type"},
        {"object update before the initial state is complete",
         objectBeforeComplete,
         {},
         "Unexpected message type"},
        {"player spawn too short", spawnTooShort, {}, "Unexpected end of payload"},
        {"header above the payload limit", {}, {0x01, 0x00, 0x00, 0x01, 0x00, 0x02}, "Payload is too large"},
        {"server hangs up after the hello", {}, {}, "The server closed the connection"},
        {"a grid item twice",
         withSnapshots(SampleWorld, {1, 2, 1}),
         {},
         "Server sent grid item [1, 0, 1] twice in its initial state"},
        {"a grid item outside the grid",
         withSnapshots(withGrid(2, 4, 2, 1), {1, 2}),
         {},
         "Server sent grid item [2, 0, 1] outside its grid of 2 x 4 x 2 grid items"},
        {"a grid item of another size",
         withSnapshots(SampleWorld, {1}, 5),
         {},
         "Server sent grid item [1, 0, 1] with 5 blocks instead of 4"},
        {"a world larger than the client takes",
         {encodeHelloReply({ProtocolVersion, "Moss test server"}), encodeWorldInfo(withGrid(300, 300, 2, 1))},
         {},
         "Server sent an invalid world: a grid of 300 x 300 x 300 grid items is larger than 16777216 grid "
         "items"},
    };
    for (const HandshakeFailure& failure : cases) {
        SCOPED_TRACE(failure.name);
        ScriptedServer server([&](FramePeer& peer) {
            answerHello(peer, failure.answers);
            if (!failure.rawTail.empty()) {
                peer.sendBytes(failure.rawTail);
            }
            // Only the hang-up case closes the server end instead of waiting for the Disconnect.
            if (failure.expected == "The server closed the connection") {
                peer.close();
                return;
            }
            // A client whose handshake failed still says goodbye when closed.
            EXPECT_EQ(peer.readMessage().type, toCode(MessageType::Disconnect));
        });
        {
            // The client lives in its own block so its destructor, which says Disconnect, runs
            // before the server's failure text is read.
            ClientConnection client("mossgrid-client", clientProfile());
            EXPECT_EQ(errorText<std::exception>([&] { client.connect("127.0.0.1", server.port(), 1, 0); }),
                      failure.expected);
            EXPECT_FALSE(client.isRunning());
        }
        // Checked after the client is gone, so the server handler has seen the Disconnect or
        // failed on its absence.
        EXPECT_EQ(server.failure(), "");
    }
}

// The reply from version 19 is stored before the mismatch is reported, so serverProtocolVersion
// and serverName are readable after connect() throws.
TEST(ClientConnection, ServerOfAnotherVersionIsRefusedButItsReplyKept) {
    ScriptedServer server([](FramePeer& peer) {
        answerHello(peer, {encodeHelloReply({19, "Old server"})});
        EXPECT_EQ(peer.readMessage().type, toCode(MessageType::Disconnect));
    });
    ClientConnection client("mossgrid-client", clientProfile());
    EXPECT_EQ(errorText<std::runtime_error>([&] { client.connect("127.0.0.1", server.port(), 1, 0); }),
              "Server protocol version does not match client protocol version");
    EXPECT_EQ(client.serverProtocolVersion(), 19);
    EXPECT_EQ(client.serverName(), "Old server");
    // close() after a failed connect, twice, must still be harmless.
    client.close();
    client.close();
    EXPECT_EQ(server.failure(), "");
}

// Whatever the retry settings, the error thrown is the system_error from the socket itself, not a
// wrapped one.
TEST(ClientConnection, ClosedPortFailsAfterItsAttemptsWithTheBareConnectionError) {
    std::uint16_t port = 0;
    {
        // The listener is destroyed at the end of this block, leaving a port on which nothing
        // listens.
        LoopbackListener listener;
        port = listener.port();
    }
    const std::string refused = std::system_category().message(ECONNREFUSED);
    // Zero and negative counts and a negative delay still lead to at least one attempt, since each
    // pair ends in ECONNREFUSED.
    for (const auto& [retryCount, retryDelayMs] :
         std::vector<std::pair<int, int>>{{3, 2}, {1, 0}, {0, -5}, {-2, 1}}) {
        SCOPED_TRACE(retryCount);
        ClientConnection client("mossgrid-client", clientProfile());
        try {
            client.connect("127.0.0.1", port, retryCount, retryDelayMs);
            ADD_FAILURE() << "connected to a closed port";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ECONNREFUSED);
            // The message must equal the system's text for ECONNREFUSED exactly, without a prefix
            // such as "connect: ".
            EXPECT_EQ(std::string(e.what()), refused); // no location word in front
        }
        EXPECT_FALSE(client.isRunning());
        client.close(); // and again from the destructor
    }
}

// Known live messages are routed to their own queues. Unknown types, Disconnect,
// InitialStateComplete and a second HelloReply are dropped without stopping the reader.
TEST(ClientConnection, ReaderSortsMessagesIntoTheirQueues) {
    Connected c;
    FramePeer& peer = c.server.peer();

    const ObjectUpdate object{9, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 0.0f, 180.0f, 10.0f, 5};
    const GridItemSnapshot grid = snapshot(-4, {0, 7});
    const BlockUpdate block{{-1, 2, 300}, 0x0000010203FF1004ull, true};
    const PlayerJoined joined{12, clientProfile()};
    const WeatherUpdate weather{0.5f, 1.0f, {}};
    const TimeUpdate time{9, 0.75f, 600.0f, 0.1f, false};
    const CommandResult command{2, true, "done"};
    const RefillResult refill{3, true, 250.0, 1.5, 2000.0, 200, "ok"};
    const SurvivalStatus survival{true, 50.0, 100.0, 0.0, 2000.0, 0.5, 1.0, 60.0};

    // Message(999) is a type the client does not know, with an empty payload.
    for (const Message& message : {
             encodeObjectUpdate(object), encodePlayerLeft(21), encodeGridItemSnapshot(grid),
             encodeDisconnect(), encodeBlockUpdate(block), encodeChatMessage(chat(1)),
             Message(std::uint16_t(999)), encodePlayerJoined(joined), encodeInitialStateComplete(0),
             encodeWeatherUpdate(weather), encodePlayerLeft(22), encodeTimeUpdate(time),
             encodeChatMessage(chat(2)), encodeCommandResult(command), encodeHelloReply({20, "again"}),
             encodeRefillResult(refill),
             encodeSurvivalStatus(survival), // last: once it is queued, so is everything before
         }) {
        peer.sendMessage(message);
    }

    // The reader handles messages in arrival order, so seeing the survival status means all
    // earlier messages have been sorted.
    std::vector<SurvivalStatus> survivals;
    ASSERT_TRUE(eventually([&] {
        survivals = c.client.takeSurvivalStatuses();
        return !survivals.empty();
    }));
    // All other queues are read only once the marker has arrived, so none of them can still be
    // filling.
    EXPECT_EQ(survivals, std::vector<SurvivalStatus>{survival});
    EXPECT_EQ(c.client.takeObjectUpdates(), std::vector<ObjectUpdate>{object});
    EXPECT_EQ(c.client.takeGridItemSnapshots(), std::vector<GridItemSnapshot>{grid});
    EXPECT_EQ(c.client.takeBlockUpdates(), std::vector<BlockUpdate>{block});
    EXPECT_EQ(c.client.takeChatMessages(), (std::vector<ChatMessage>{chat(1), chat(2)}));
    EXPECT_EQ(c.client.takeJoinedPlayers(), std::vector<PlayerJoined>{joined});
    EXPECT_EQ(c.client.takeLeftPlayers(), (std::vector<std::uint32_t>{21, 22}));
    EXPECT_EQ(c.client.takeWeatherUpdates(), std::vector<WeatherUpdate>{weather});
    EXPECT_EQ(c.client.takeTimeUpdates(), std::vector<TimeUpdate>{time});
    EXPECT_EQ(c.client.takeCommandResults(), std::vector<CommandResult>{command});
    EXPECT_EQ(c.client.takeRefillResults(), std::vector<RefillResult>{refill});

    // Swapped out whole: the second take finds nothing.
    EXPECT_TRUE(c.client.takeChatMessages().empty());
    EXPECT_TRUE(c.client.takeLeftPlayers().empty());
    // The dropped kinds, a Disconnect among them, did not stop the reader.
    EXPECT_TRUE(c.client.isRunning());
    EXPECT_EQ(c.client.lossReason(), "");
}

// One way the reader can stop: bytes sent after a chat message, how the server ends its side, and
// the lossReason() expected.
struct ReaderStop {
    const char* name;
    Bytes tail; // after a queued chat message
    enum End { StaysOpen, Closes, Resets } end;
    std::string expected;
};

// A hang-up and a reset both read as the server closing. A bad header, a bad payload and a short
// payload each stop the reader with the decoder's own text.
TEST(ClientConnection, ReaderStopsOnAFailureAndSaysWhy) {
    WeatherUpdate crowded{0, 0, {}};
    Message tooManyClouds = encodeWeatherUpdate(crowded);
    tooManyClouds.payload[8] = 0x01; // cloud count 4097, little-endian at offset 8
    tooManyClouds.payload[9] = 0x10;

    const std::vector<ReaderStop> cases = {
        {"server hangs up", {}, ReaderStop::Closes, "The server closed the connection"},
        {"server resets the connection", {}, ReaderStop::Resets, "The server closed the connection"},
        {"header above the payload limit",
         {0x01, 0x00, 0x00, 0x01, 0x00, 0x6D},
         ReaderStop::StaysOpen,
         "Payload is too large"},
        {"weather with too many clouds", encodeFrame(tooManyClouds), ReaderStop::StaysOpen,
         "weather update contains too many clouds"},
        {"chat message cut short", encodeFrame(Message(MessageType::ChatMessage, Bytes{1, 2, 3})),
         ReaderStop::StaysOpen, "Unexpected end of payload"},
    };
    for (const ReaderStop& stop : cases) {
        SCOPED_TRACE(stop.name);
        Connected c;
        FramePeer& peer = c.server.peer();
        // The chat message goes first, so each case also checks that records queued before the
        // failure survive it.
        peer.sendMessage(encodeChatMessage(chat(1)));
        peer.sendBytes(stop.tail);
        if (stop.end == ReaderStop::Closes) {
            peer.close();
        } else if (stop.end == ReaderStop::Resets) {
            peer.reset();
        }

        // The reader stops on its own; no close() has been called yet.
        ASSERT_TRUE(eventually([&] { return !c.client.isRunning(); }));
        EXPECT_EQ(c.client.lossReason(), stop.expected);
        // What came before the failure stays takeable.
        EXPECT_EQ(c.client.takeChatMessages(), std::vector<ChatMessage>{chat(1)});
        // close() after a loss keeps the loss reason rather than clearing it.
        c.client.close();
        EXPECT_EQ(c.client.lossReason(), stop.expected);
    }
}

// Each send must reach the server as exactly the bytes encodeFrame gives for that message, back to
// back with no gaps or extra bytes.
TEST(ClientConnection, SendsArriveAsWholeFrames) {
    Connected c;
    ClientConnection& client = c.client;
    FramePeer& peer = c.server.peer();

    const InputCommand input{7, MovementFlags::Forward | MovementFlags::Sprint, 90.0f, -45.0f};
    const BlockUpdate block{{-1, 2, 300}, 0x0000010203FF1004ull, false};
    const std::string longest(MaxChatLength, 'c');

    client.sendInput(input);
    client.sendBlockUpdate(block);
    client.sendChat(longest);
    // Command and refill ids come from separate counters: the first command is 1 and so is the
    // first refill.
    EXPECT_EQ(client.sendCommand("/time set day"), 1u);
    EXPECT_EQ(client.sendRefill(), 1u);
    EXPECT_EQ(client.sendRefill(), 2u);

    const std::vector<std::pair<const char*, Bytes>> expected = {
        {"input", encodeFrame(encodeInputCommand(input))},
        {"block", encodeFrame(encodeBlockUpdate(block))},
        {"chat", encodeFrame(encodeChatRequest(longest))},
        {"command", encodeFrame(encodeCommandRequest({1, "/time set day"}))},
        // Big-endian header (length 8, type 116), then the id little-endian.
        {"refill", {0, 0, 0, 8, 0, 116, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"second refill", {0, 0, 0, 8, 0, 116, 2, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Reading exactly each frame's size in turn shows the frames are neither merged nor split
    // differently from encodeFrame.
    for (const auto& [name, frame] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(peer.readBytes(frame.size()), frame);
    }
}

// Invalid texts throw invalid_argument before anything is written and before a request id is used,
// so the first valid command still gets id 1.
TEST(ClientConnection, BadTextsAreRefusedBeforeAnythingIsSentOrAnIdTaken) {
    Connected c;
    ClientConnection& client = c.client;
    FramePeer& peer = c.server.peer();
    const std::string tooLong(513, 'x');

    EXPECT_EQ(errorText<std::invalid_argument>([&] { client.sendChat(""); }), "Chat text is empty");
    EXPECT_EQ(errorText<std::invalid_argument>([&] { client.sendChat(tooLong); }),
              "Chat text exceeds maximum length");
    EXPECT_EQ(errorText<std::invalid_argument>([&] { client.sendCommand(""); }), "Command text is empty");
    EXPECT_EQ(errorText<std::invalid_argument>([&] { client.sendCommand(tooLong); }),
              "Command text exceeds maximum length");
    // 512 characters are accepted where 513 were refused, placing the command limit between them.
    EXPECT_EQ(client.sendCommand(std::string(512, 'y')), 1u);

    // The first thing on the wire is the one valid command.
    EXPECT_EQ(decodeCommandRequest(peer.readMessage()), (CommandRequest{1, std::string(512, 'y')}));
}

TEST(ClientConnection, ConcurrentSendersNeitherInterleaveFramesNorShareIds) {
    Connected c;
    FramePeer& peer = c.server.peer();
    constexpr int Threads = 4;
    constexpr int PerThread = 20;
    // Large frames, yet all of them together stay well under the send queue's
    // bound: the senders no longer wait for this reader.
    constexpr std::size_t BigPayload = FrameWriter::queueLimit / (2 * Threads * PerThread);

    // BigPayload is queueLimit / (2 * 4 * 20) = queueLimit / 160; the 80 big frames total about
    // half the limit, so no sender blocks on the queue.
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            try {
                for (int i = 0; i < PerThread; ++i) {
                    // Thread t sends text of length 300 + t filled with 'a' + t, e.g. 303 'd' for
                    // thread 3, so a torn or mixed frame shows up as a wrong length or fill.
                    c.client.sendCommand(std::string(300 + t, char('a' + t)));
                    // Types 900 to 903 encode the sender's thread, and the payload byte repeats t,
                    // so interleaved bytes would not decode as the expected frame.
                    c.client.send(Message(std::uint16_t(900 + t), Bytes(BigPayload, std::uint8_t(t))));
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "send failed: " << e.what();
            }
        });
    }
    std::set<std::uint64_t> ids;
    try {
        // Each thread sends 2 * PerThread frames, one command and one big frame per round, so 160
        // in all.
        for (int i = 0; i < 2 * Threads * PerThread; ++i) {
            const Message message = peer.readMessage();
            if (message.type == toCode(MessageType::CommandRequest)) {
                const CommandRequest request = decodeCommandRequest(message);
                const char fill = request.text.empty() ? '?' : request.text[0];
                EXPECT_EQ(request.text.size(), 300u + std::size_t(fill - 'a'));
                EXPECT_EQ(request.text.find_first_not_of(fill), std::string::npos);
                ids.insert(request.requestId);
            } else {
                // A type outside 900..903 means the stream lost frame alignment, so reading stops
                // rather than misparsing the rest.
                if (message.type < 900 || message.type >= 900 + Threads) {
                    ADD_FAILURE() << "frame of type " << message.type;
                    break;
                }
                EXPECT_EQ(message.payload, Bytes(BigPayload, std::uint8_t(message.type - 900)));
            }
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    // On a failure, senders may be blocked waiting to write; closing the peer makes their sends
    // fail so the joins below return.
    if (HasFailure()) {
        peer.close(); // lets blocked senders fail instead of waiting forever
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    // 80 distinct ids running from 1 to 80 means every sendCommand call took a different id with
    // none skipped.
    ASSERT_EQ(ids.size(), std::size_t(Threads * PerThread));
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), std::uint64_t(Threads * PerThread));
}

namespace {

using Clock = std::chrono::steady_clock;

// Wall time since start in seconds, as a double, for comparing with the timing bounds below.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A generous guard that a call returned at all, not a measure of its speed.
const double PeerTimeoutSeconds = std::chrono::duration<double>(Mossgrid::Test::PeerTimeout).count();

// The error code of a connect() that is expected to fail.
std::error_code connectError(ClientConnection& client, std::uint16_t port, int retryCount, int retryDelayMs,
                             const ConnectLimits& limits) {
    // Returns the code of the system_error connect() throws. Other exception types pass through to
    // the test.
    try {
        client.connect("127.0.0.1", port, retryCount, retryDelayMs, limits);
    } catch (const std::system_error& e) {
        return e.code();
    }
    // An empty error_code never equals the code the caller expects, so a connect that succeeds
    // also fails the caller's check.
    ADD_FAILURE() << "connect did not fail";
    return {};
}

} // namespace

// Each frame arrives in two parts split after its third byte, with a 20 ms gap, so the handshake's
// time-limited reads must join partial frames.
TEST(ClientConnection, BoundedHandshakeReadsFramesThatArriveInPieces) {
    const GridItemSnapshot item = snapshot(1, {0, 5, 0, 9});
    std::atomic<bool> cancel{false};
    ScriptedServer server([&](FramePeer& peer) {
        std::vector<Message> answers = opening();
        answers.push_back(encodeGridItemSnapshot(item));
        answers.push_back(encodeInitialStateComplete(1));
        decodeHello(peer.readMessage());
        for (const Message& answer : answers) {
            const Bytes frame = encodeFrame(answer);
            peer.sendBytes(Bytes(frame.begin(), frame.begin() + 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            peer.sendBytes(Bytes(frame.begin() + 3, frame.end()));
        }
    });
    ClientConnection client("mossgrid-client", clientProfile());
    // A 2000 ms answer timeout and a cancel flag that stays false during connect().
    client.connect("127.0.0.1", server.port(), 1, 0, {std::chrono::milliseconds(2000), &cancel});
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(client.worldInfo(), SampleWorld);
    EXPECT_EQ(client.playerSpawn(), SampleSpawn);
    EXPECT_EQ(client.initialSnapshots(), std::vector<GridItemSnapshot>{item});
    EXPECT_TRUE(client.isRunning());

    // The reader is not bound by the handshake's limit: a quiet server is no failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Setting the cancel flag after connect() returned must not affect the running reader, nor
    // must 300 ms of silence.
    cancel = true;
    EXPECT_TRUE(client.isRunning());
    server.peer().sendMessage(encodeChatMessage(chat(1)));
    EXPECT_TRUE(eventually([&] { return !client.takeChatMessages().empty(); }));
}

// The listener never accepts from its backlog, so the TCP connect succeeds but no reply ever
// arrives and only the 300 ms answer timeout ends connect().
TEST(ClientConnection, AServerThatAcceptsAndNeverAnswersRunsOutTheAnswerTimeout) {
    // The kernel accepts into the backlog; nobody ever reads or answers.
    LoopbackListener silent;
    ClientConnection client("mossgrid-client", clientProfile());
    const auto start = Clock::now();
    try {
        // Three retries with a 10 ms delay and a 300 ms answer timeout, with no cancel flag.
        client.connect("127.0.0.1", silent.port(), 3, 10, {std::chrono::milliseconds(300), nullptr});
        ADD_FAILURE() << "connected to a silent server";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::timed_out);
        // The message must start with "read: ", naming the failed step before the system text.
        EXPECT_EQ(std::string(e.what()).rfind("read: ", 0), 0u) << e.what();
    }
    const double elapsed = secondsSince(start);
    // At least the 300 ms timeout, less a small margin; the 3 s ceiling only checks that the wait
    // ends.
    EXPECT_GE(elapsed, 0.29);
    EXPECT_LT(elapsed, 3.0);
    EXPECT_FALSE(client.isRunning());
}

// Two waits that would otherwise not end soon, a silent server with no answer timeout and 1000
// retries 100 ms apart, both stopped by a flag set after 150 ms.
TEST(ClientConnection, ACancelEndsTheWaitForAnAnswerAndTheRetries) {
    LoopbackListener silent;
    std::uint16_t closedPort = 0;
    {
        LoopbackListener gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* name;
        std::uint16_t port;
        int retryCount;
        int retryDelayMs;
    };
    for (const Case& c : {Case{"silent server, no timeout", silent.port(), 1, 0},
                          Case{"closed port, long retries", closedPort, 1000, 100}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{false};
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cancel = true;
        });
        ClientConnection client("mossgrid-client", clientProfile());
        const auto start = Clock::now();
        // An answer timeout of 0 gives no per-read limit, so only the cancel can end the
        // silent-server case.
        EXPECT_EQ(connectError(client, c.port, c.retryCount, c.retryDelayMs,
                               {std::chrono::milliseconds(0), &cancel}),
                  std::errc::operation_canceled);
        // Without the cancel these waits take 100 s or for ever; a loaded machine may be slow to notice.
        EXPECT_LT(secondsSince(start), 20.0);
        canceller.join();
    }
}

// Each message arrives 20 ms after the last, well within the 2000 ms per-read limit. Only the 300
// ms overall handshake limit can stop a handshake that would otherwise run 500 x 20 ms = 10 s.
TEST(ClientConnection, AHandshakeThatTricklesOnRunsOutItsOverallLimit) {
    ScriptedServer server([](FramePeer& peer) {
        answerHello(peer, opening());
        // Each message well within the per-read limit, the initial state never complete.
        try {
            // Sending fails once the client gives up and closes its end; that exception is the
            // expected way out of this loop.
            for (int i = 0; i < 500; ++i) {
                peer.sendMessage(encodeTimeUpdate({std::uint64_t(i), 0.25f, 1200.0f, 0.5f, true}));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ADD_FAILURE() << "the client never gave up";
        } catch (const std::exception&) {
            // The client closed its end.
        }
    });
    ClientConnection client("mossgrid-client", clientProfile());
    try {
        client.connect("127.0.0.1", server.port(), 1, 0,
                       {std::chrono::milliseconds(2000), nullptr, std::chrono::milliseconds(300)});
        ADD_FAILURE() << "the handshake never ended";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::timed_out);
        // The overall limit appears in the message in seconds: 300 ms is written as "0.3 s".
        EXPECT_EQ(std::string(e.what()).rfind("handshake: not complete after 0.3 s", 0), 0u) << e.what();
    }
    EXPECT_FALSE(client.isRunning());
    client.close();
    EXPECT_EQ(server.failure(), "");
}

// Live snapshots are keyed by grid item: a repeat replaces the queued one in the position of its
// first arrival, and a taken item starts fresh.
TEST(ClientConnection, AGridItemReceivedAgainReplacesItsWaitingSnapshotInPlace) {
    Connected c;
    FramePeer& peer = c.server.peer();
    const SurvivalStatus marker{true, 50.0, 100.0, 0.0, 2000.0, 0.5, 1.0, 60.0};
    const auto sendThenMarker = [&](const std::vector<GridItemSnapshot>& snapshots) {
        for (const GridItemSnapshot& item : snapshots) {
            peer.sendMessage(encodeGridItemSnapshot(item));
        }
        peer.sendMessage(encodeSurvivalStatus(marker));
        return eventually([&] { return !c.client.takeSurvivalStatuses().empty(); });
    };

    // Sequence 1, 2, 1, 3, 2 keeps the order 1, 2, 3 with contents {3}, {5}, {4}; {1, 1, -1} is a
    // different grid item from [1, 0, 1] and is appended.
    ASSERT_TRUE(sendThenMarker({snapshot(1, {1}),
                                snapshot(2, {2}),
                                snapshot(1, {3}),
                                snapshot(3, {4}),
                                snapshot(2, {5}),
                                {1, 1, -1, {6}}}));
    EXPECT_EQ(c.client.takeGridItemSnapshots(),
              (std::vector<GridItemSnapshot>{
                  snapshot(1, {3}), snapshot(2, {5}), snapshot(3, {4}), {1, 1, -1, {6}}}));

    // A grid item taken out already is new to the next queue.
    ASSERT_TRUE(sendThenMarker({snapshot(2, {7}), snapshot(1, {8})}));
    // After the take the queue is empty, so 2 then 1 come back in their new arrival order.
    EXPECT_EQ(c.client.takeGridItemSnapshots(),
              (std::vector<GridItemSnapshot>{snapshot(2, {7}), snapshot(1, {8})}));
}

// Sends must not block on a peer that never reads: they queue until the bound is passed, then fail
// with ENOBUFS and drop the connection.
TEST(ClientConnection, APeerThatNeverReadsLosesTheConnectionOnceTheSendQueuePassesItsBound) {
    Connected c;
    FramePeer& peer = c.server.peer(); // never reads
    // 64 KiB frames of type 900, large enough that the queue bound is reached within a few hundred
    // sends.
    const Message chunk(std::uint16_t(900), Bytes(64 * 1024, 7));
    // Far more than the socket buffers and the queue hold together.
    const std::size_t maxSends = 4096;

    std::string failure;
    const auto start = Clock::now();
    std::size_t sent = 0;
    // The loop ends on the first failing send or after 4096 sends; sent also counts the failing
    // one.
    for (; sent < maxSends && failure.empty(); ++sent) {
        try {
            c.client.send(chunk);
        } catch (const std::system_error& e) {
            failure = e.what();
        }
    }
    EXPECT_LT(secondsSince(start), PeerTimeoutSeconds) << "sends waited for the network";
    EXPECT_EQ(failure, "write: " + std::make_error_code(std::errc::no_buffer_space).message());
    EXPECT_GT(sent,
              FrameWriter::queueLimit / chunk.payload.size()); // the bound, not the first stall
    EXPECT_FALSE(c.client.isRunning());
    EXPECT_EQ(c.client.lossReason(), "send queue full: the server is not reading");

    // Every later send fails at once, the small ones too.
    EXPECT_EQ(errorText<std::system_error>([&] { c.client.sendRefill(); }), failure);
    EXPECT_EQ(errorText<std::system_error>([&] { c.client.sendChat("hi"); }), failure);

    c.client.close();
    EXPECT_EQ(c.client.lossReason(), "send queue full: the server is not reading");
    EXPECT_TRUE(peer.waitForEnd());
}

// close() must return promptly even while the writer is stuck mid-frame against a peer that never
// reads, and it must not report a loss.
TEST(ClientConnection, CloseReturnsAgainstAPeerThatNeverReads) {
    Connected c;
    FramePeer& peer = c.server.peer(); // never reads
    // One frame larger than the socket buffers hold: the writer is stuck in it,
    // and close() finds its Disconnect waiting behind it.
    c.client.send(Message(std::uint16_t(900), Bytes(MaxPayloadSize, 7)));
    EXPECT_TRUE(c.client.isRunning());

    const auto start = Clock::now();
    // The queued Disconnect cannot be written behind the stuck frame, yet close() returns within
    // the peer timeout.
    c.client.close();
    EXPECT_LT(secondsSince(start), PeerTimeoutSeconds);
    EXPECT_FALSE(c.client.isRunning());
    EXPECT_EQ(c.client.lossReason(), "");
    EXPECT_EQ(errorText<std::system_error>([&] { c.client.sendRefill(); }).rfind("write: ", 0), 0u);
    EXPECT_TRUE(peer.waitForEnd());
}

TEST(ClientConnection, AnInitialStatePastItsBoundsFailsTheStartBeforeMuchOfItArrives) {
    // 64 MiB is the most any case will send; each case must be refused before half of it.
    constexpr std::size_t Total = std::size_t{64} << 20;
    std::uint32_t nextId = 100;
    std::int32_t nextX = 0;
    PlayerProfile longName = clientProfile();
    longName.name = std::string(4096, 'n');
    // A snapshot at [0, 0, 0] with as many blocks as fit a maximal payload after 16 other bytes,
    // far more than any grid item in these worlds holds.
    const Message fullPayloadSnapshot = encodeGridItemSnapshot(
        {0, 0, 0, std::vector<PackedBlock>((MaxPayloadSize - 16) / sizeof(PackedBlock), 1)});
    const std::string tooMuchBesides = "Server sent more than 4 MiB besides grid items in its initial state";

    struct Case {
        const char* name;
        WorldInfo world;
        std::function<Message()> next; // sent after the spawn, again and again
        std::string expected;
        ReceiveLimits limits{};
    };
    // Each case feeds one kind of message forever after the spawn. Name bytes and time updates hit
    // the 4 MiB non-grid budget. Joins hit the player cap. A 65536-cubed world fails the 2^24 slot
    // cap at world info. A 12 x 4 x 12 item wants 576 blocks. 4096 x 1 x 4096 = 2^24 slots with
    // 128 x 64 x 128 = 2^20 blocks each passes both caps but not a 16 MiB budget.
    const std::vector<Case> cases = {
        {"players with 4 KiB names", SampleWorld,
         [&] {
             return encodePlayerJoined({nextId++, longName});
         },
         tooMuchBesides},
        {"more other players than the client keeps", SampleWorld,
         [&] {
             return encodePlayerJoined({nextId++, clientProfile()});
         },
         "Server sent more than " + std::to_string(maxRemotePlayers) + " other players in its initial state"},
        {"time updates without end", SampleWorld,
         [] {
             return encodeTimeUpdate({1, 0.25f, 1200.0f, 0.5f, true});
         },
         tooMuchBesides},
        {"distinct 2 MiB grid items of a world of 65536 x 65536 x 65536", withGrid(65536, 65536, 8, 8),
         [&] {
             return encodeGridItemSnapshot(
                 {nextX++, 0, 0, std::vector<PackedBlock>(std::size_t{1} << 18, 1)});
         },
         "Server sent an invalid world: a grid of 65536 x 65536 x 65536 grid items is larger than 16777216 "
         "grid items"},
        {"16 MiB grid items of 576 blocks", withGrid(64, 4, 12, 4), [&] { return fullPayloadSnapshot; },
         "Server sent grid item [0, 0, 0] with 2097150 blocks instead of 576"},
        // Each cap alone holds (2^24 slots, 2^20 blocks a grid item), their
        // product does not: the budget ends it.
        {"distinct 8 MiB grid items of a world of 4096 x 1 x 4096", withGrid(4096, 1, 128, 64),
         [&] {
             return encodeGridItemSnapshot(
                 {nextX++, 0, 0, std::vector<PackedBlock>(std::size_t{128} * 64 * 128, 1)});
         },
         gridItemBudgetText(std::size_t{16} << 20), ReceiveLimits{std::size_t{16} << 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t sent = 0;
        // sent is written by the server thread and read only after the server reports its failure
        // text.
        ScriptedServer server([&](FramePeer& peer) {
            answerHello(peer, {encodeHelloReply({ProtocolVersion, "Moss test server"}),
                               encodeWorldInfo(c.world), encodePlayerSpawn(SampleSpawn)});
            // Sends until the client stops taking bytes or Total is reached, returning how many
            // bytes got through.
            sent = peer.sendUntilRefused(c.next, Total);
            peer.close(); // a client still waiting fails on another reason
        });
        {
            // c.limits defaults to ReceiveLimits{}; only the last case passes a 16 MiB budget.
            ClientConnection client("mossgrid-client", clientProfile(), c.limits);
            EXPECT_EQ(errorText<std::exception>([&] { client.connect("127.0.0.1", server.port(), 1, 0); }),
                      c.expected);
        } // its end closed, the server's sends fail
        EXPECT_EQ(server.failure(), "");
        // The bound ended the start, not the end of what the server had.
        EXPECT_LT(sent, Total / 2);
    }
}

// Live records nobody takes pile up in the receive queue; once their accounted size passes
// receiveQueueLimit, the reader drops the connection rather than growing without bound.
TEST(ClientConnection, AReceiveQueuePastItsBoundLosesTheConnectionBeforeMuchMoreArrives) {
    Connected c;
    FramePeer& peer = c.server.peer();
    // Never taken, as while grid items wait to be written.
    const Message update = encodeBlockUpdate({{-1, 2, 300}, 0x0000010203FF1004ull, false});
    // Each block update is charged as its struct size plus its payload bytes against the queue
    // limit.
    const std::size_t recordBytes = sizeof(BlockUpdate) + update.payload.size();
    // Eight times the number of records that fit, in frame bytes, so a client that never stopped
    // would be seen taking far more than half.
    const std::size_t total =
        8 * (ClientConnection::receiveQueueLimit / recordBytes) * encodeFrame(update).size();
    std::size_t sent = 0;
    // Sends from a separate thread, since the stream may block once the client stops reading.
    std::thread server([&] { sent = peer.sendUntilRefused([&] { return update; }, total); });

    // Up to two minutes, as filling the queue takes a large number of frames.
    EXPECT_TRUE(eventually([&] { return !c.client.isRunning(); }, std::chrono::minutes(2)));
    EXPECT_EQ(c.client.lossReason(), "receive queue full: too many block updates from the server");
    // All that fitted the bound was kept, and no more.
    const std::size_t kept = c.client.takeBlockUpdates().size();
    EXPECT_LE(kept * recordBytes, ClientConnection::receiveQueueLimit);
    EXPECT_GT((kept + 1) * recordBytes, ClientConnection::receiveQueueLimit);

    c.client.close();
    server.join();
    // The connection ended well before the server ran out of data, so the bound is what stopped
    // it.
    EXPECT_LT(sent, total / 2);
}
