// The server's data applied frame by frame, from scripted queues and a test
// clock: the per-frame portions, the order across the two world queues, the
// players, and what reaches the console, the survival display and the sky.

#include "client/worldClient/ServerDataApplier.h"
#include "client/play/BlockEdits.h"
#include "net/ClientConnection.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmallWorld.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/RecordingPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::TempDir;

// The connection's queues, filled by the test as the reader thread would.
struct FakeSource : ServerDataSource {
    std::uint32_t own = 1;
    std::vector<Net::GridItemSnapshot> snapshots;
    std::vector<Net::BlockUpdate> blockUpdates;
    std::vector<Net::PlayerJoined> joined;
    std::vector<std::uint32_t> left;
    std::vector<Net::ObjectUpdate> objects;
    std::vector<Net::ChatMessage> chat;
    std::vector<Net::CommandResult> commands;
    std::vector<Net::RefillResult> refills;
    std::vector<Net::SurvivalStatus> survival;
    std::vector<Net::WeatherUpdate> weather;
    std::vector<Net::TimeUpdate> time;
    // Runs right after each take of the snapshots: what "arrives" then.
    std::function<void()> afterSnapshotTake;

    std::uint32_t ownPlayerId() const override { return own; }
    std::vector<Net::GridItemSnapshot> takeGridItemSnapshots() override {
        auto taken = std::exchange(snapshots, {});
        if (afterSnapshotTake) {
            std::exchange(afterSnapshotTake, nullptr)();
        }
        return taken;
    }
    std::vector<Net::BlockUpdate> takeBlockUpdates() override { return std::exchange(blockUpdates, {}); }
    std::vector<Net::PlayerJoined> takeJoinedPlayers() override { return std::exchange(joined, {}); }
    std::vector<std::uint32_t> takeLeftPlayers() override { return std::exchange(left, {}); }
    std::vector<Net::ObjectUpdate> takeObjectUpdates() override { return std::exchange(objects, {}); }
    std::vector<Net::ChatMessage> takeChatMessages() override { return std::exchange(chat, {}); }
    std::vector<Net::CommandResult> takeCommandResults() override { return std::exchange(commands, {}); }
    std::vector<Net::RefillResult> takeRefillResults() override { return std::exchange(refills, {}); }
    std::vector<Net::SurvivalStatus> takeSurvivalStatuses() override { return std::exchange(survival, {}); }
    std::vector<Net::WeatherUpdate> takeWeatherUpdates() override { return std::exchange(weather, {}); }
    std::vector<Net::TimeUpdate> takeTimeUpdates() override { return std::exchange(time, {}); }
};

// The small world: 4 x 4 x 4 grid items of 8 x 8 x 8 blocks; x and z from
// -16 to 15, y from 0 to 31.
Net::GridItemSnapshot snapshot(std::int32_t x, std::int32_t y, std::int32_t z, BlockType type,
                               std::size_t blocks = 512) {
    return {x, y, z, std::vector<PackedBlock>(blocks, BlockData(type).word)};
}

Net::BlockUpdate blockUpdate(const BlockPos& position, BlockType type) {
    return {position, BlockData(position, type).word, false};
}

// A scripted server's side of the handshake up to its initial state: the
// small world, the player standing over its middle.
void greetWithTheSmallWorld(Mossgrid::Test::FramePeer& peer) {
    Net::decodeHello(peer.readMessage());
    peer.sendMessage(Net::encodeHelloReply({Net::ProtocolVersion, "Moss test server"}));
    peer.sendMessage(Net::encodeWorldInfo({Net::ProtocolVersion, 4, 4, 8, 8, 0, -16, 0, -16, 16, 32, 16}));
    peer.sendMessage(Net::encodePlayerSpawn({1, 0.0f, 9.0f, 0.0f, 0.6f, 1.8f, 0.6f}));
}

Net::ObjectUpdate objectAt(std::uint32_t id, float x, float z, std::uint32_t flags = 0) {
    Net::ObjectUpdate u;
    u.objectId = id;
    u.x = x;
    u.y = 6.0f;
    u.z = z;
    u.flags = flags;
    return u;
}

class ServerDataApplierTest : public ::testing::Test {
protected:
    ServerDataApplierTest()
        : logger((dir / "client.log").string(), 3),
          applier(
              [this] {
                  ServerDataTargets t;
                  t.world = &world;
                  t.localPlayer = &localPlayer;
                  t.remotePlayers = &remotePlayers;
                  t.pendingGridItems = &pendingGridItems;
                  t.pendingBlockUpdates = &pendingBlockUpdates;
                  t.weather = &weather;
                  t.dayCycle = &dayCycle;
                  t.console = &console;
                  t.showSurvival = [this](const Net::SurvivalStatus& s) { shownSurvival.push_back(s); };
                  t.writeBlock = [this](World& w, const BlockPos& p, const BlockData& b) {
                      ASSERT_EQ(p, b.position);
                      writeLocalBlock(w, b);
                      blocksWritten.push_back(b);
                  };
                  t.gridItemWritten = [this](const World&, const GridItemPos& p) {
                      gridItemsWritten.push_back(p);
                  };
                  return t;
              }(),
              [this] { return now; }, &logger) {
        world.world = Mossgrid::Test::makeSmallWorld();
    }

    BlockType blockAt(const BlockPos& p) {
        std::lock_guard lock(world.mutex);
        return world.world->getBlock(p).type();
    }

    // The world as if the server had sent every grid item, empty.
    void holdEveryGridItem() {
        std::lock_guard lock(world.mutex);
        for (int i = 0; i < 64; ++i) {
            world.world->setGridItem(GridItemPos(i % 4, (i / 4) % 4, i / 16),
                                     std::vector<PackedBlock>(512, BlockData(BlockType::Empty).word));
        }
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::istringstream in(TempDir::readFile(dir / "client.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempDir dir;
    Vennick::Logger logger;
    GuardedWorld world;
    Player player{1};
    Player* localPlayer = &player;
    std::map<std::uint32_t, RemotePlayer> remotePlayers;
    std::deque<Net::GridItemSnapshot> pendingGridItems;
    std::deque<Net::BlockUpdate> pendingBlockUpdates;
    Net::WeatherUpdate weather;
    DayCycleState dayCycle;
    Mossgrid::Test::RecordingPrinter console;
    std::vector<Net::SurvivalStatus> shownSurvival;
    std::vector<BlockData> blocksWritten;
    std::vector<GridItemPos> gridItemsWritten;
    double now = 100.0;
    FakeSource source;
    ServerDataApplier applier;
};

TEST_F(ServerDataApplierTest, GridItemsGoInSixteenPerFrameAndBlockUpdatesWaitInTheConnectionMeanwhile) {
    for (int i = 0; i < 40; ++i) {
        source.snapshots.push_back(snapshot(i % 4, (i / 4) % 4, i / 16, BlockType::Grass));
    }
    // Two updates of one cell: the later one must stand.
    const BlockPos cell(-16, 0, -16);
    source.blockUpdates = {blockUpdate(cell, BlockType::Rock), blockUpdate(cell, BlockType::Soil)};

    const std::vector<std::size_t> writtenAfterFrame = {16, 32, 40};
    for (std::size_t frame = 0; frame < 3; ++frame) {
        applier.applyAll(source);
        EXPECT_EQ(gridItemsWritten.size(), writtenAfterFrame[frame]) << "frame " << frame;
        if (frame < 2) {
            EXPECT_EQ(source.blockUpdates.size(), 2u) << "taken while grid items wait";
            EXPECT_TRUE(blocksWritten.empty());
        }
    }
    EXPECT_EQ(gridItemsWritten.front(), GridItemPos(0, 0, 0));
    EXPECT_EQ(gridItemsWritten.back(), GridItemPos(3, 1, 2));
    ASSERT_EQ(blocksWritten.size(), 2u);
    EXPECT_EQ(blocksWritten[0].type(), BlockType::Rock);
    EXPECT_EQ(blockAt(cell), BlockType::Soil);
    EXPECT_EQ(blockAt(BlockPos(0, 8, 0)), BlockType::Grass);
    EXPECT_TRUE(pendingGridItems.empty());
    EXPECT_TRUE(pendingBlockUpdates.empty());
}

TEST_F(ServerDataApplierTest, AGridItemReceivedAgainWhileItWaitsTakesItsPlaceInTheQueue) {
    // Grid items 0 to 55 of the small world three times over, grass last;
    // and a stream of grid items outside the grid, which never wait.
    for (const BlockType type : {BlockType::Rock, BlockType::Soil, BlockType::Grass}) {
        for (int i = 0; i < 56; ++i) {
            source.snapshots.push_back(snapshot(i % 4, (i / 4) % 4, i / 16, type));
            source.snapshots.push_back(snapshot(i, 4, 0, type));
        }
    }
    applier.applyAll(source);
    EXPECT_EQ(gridItemsWritten.size(), 16u);
    EXPECT_EQ(pendingGridItems.size(), 40u) << "each grid item waits once";

    // While a frame's portion waits, what arrives stays in the connection.
    for (int i = 0; i < 1000; ++i) {
        source.snapshots.push_back(snapshot(3, 1, 3, i % 2 == 0 ? BlockType::Rock : BlockType::Water));
    }
    applier.applyAll(source);
    applier.applyAll(source);
    EXPECT_EQ(pendingGridItems.size(), 8u);
    EXPECT_EQ(source.snapshots.size(), 1000u);
    // Then it is taken: the one still waiting keeps its place.
    applier.applyAll(source);
    EXPECT_TRUE(pendingGridItems.empty());
    EXPECT_TRUE(source.snapshots.empty());
    // Each written once, in the order first received, as last received.
    ASSERT_EQ(gridItemsWritten.size(), 56u);
    for (int i = 0; i < 56; ++i) {
        EXPECT_EQ(gridItemsWritten[i], GridItemPos(i % 4, (i / 4) % 4, i / 16));
    }
    EXPECT_EQ(blockAt(BlockPos(-16, 0, -16)), BlockType::Grass);
    EXPECT_EQ(blockAt(BlockPos(15, 15, 15)), BlockType::Water);

    // Once written, a grid item received again waits anew.
    source.snapshots = {snapshot(0, 0, 0, BlockType::Rock)};
    applier.applyAll(source);
    EXPECT_EQ(gridItemsWritten.size(), 57u);
    EXPECT_EQ(blockAt(BlockPos(-16, 0, -16)), BlockType::Rock);
}

TEST_F(ServerDataApplierTest, NewGridItemsPastTheBudgetEndTheGameAndWaitInTheConnectionMeanwhile) {
    // A server that sends every grid item of the small world after the
    // handshake, as fast as the client reads: the budget holds 48 of them,
    // the connection's queue 5, so the reader waits on it again and again.
    const std::size_t itemBytes = Net::heldGridItemBytes(snapshot(0, 0, 0, BlockType::Rock));
    const Net::ReceiveLimits limits{48 * itemBytes, 5 * itemBytes};
    Mossgrid::Test::ScriptedServer server([](Mossgrid::Test::FramePeer& peer) {
        greetWithTheSmallWorld(peer);
        peer.sendMessage(Net::encodeInitialStateComplete(1));
        int next = 0;
        const Net::Message first = Net::encodeGridItemSnapshot(snapshot(0, 0, 0, BlockType::Rock));
        peer.sendUntilRefused(
            [&] {
                const int i = next++;
                return Net::encodeGridItemSnapshot(snapshot(i % 4, (i / 4) % 4, i / 16, BlockType::Rock));
            },
            64 * Net::encodeFrame(first).size());
        peer.waitForEnd();
    });
    Net::ClientConnection connection("mossgrid-client", PlayerProfile{}, limits);
    connection.connect("127.0.0.1", server.port(), 1, 0);
    ConnectionDataSource data(connection);

    std::size_t mostPending = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (connection.isRunning() && std::chrono::steady_clock::now() < deadline) {
        applier.applyAll(data);
        mostPending = std::max(mostPending, pendingGridItems.size());
        // Frames slower than the reader, which finds the queue full.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(connection.isRunning());
    EXPECT_EQ(connection.lossReason(), Net::gridItemBudgetText(limits.gridItemBudget));
    EXPECT_LT(mostPending, ServerDataApplier::gridItemsPerFrame + 5);
    // What came within the budget is applied, every grid item once.
    for (int frame = 0; frame < 4; ++frame) {
        applier.applyAll(data);
    }
    EXPECT_EQ(gridItemsWritten.size(), 48u);
    EXPECT_EQ(std::set<GridItemPos>(gridItemsWritten.begin(), gridItemsWritten.end()).size(), 48u);
    connection.close();
    EXPECT_EQ(server.failure(), "");
}

TEST_F(ServerDataApplierTest, AtMost1024OtherPlayersAndOneLogLineWhileFull) {
    // Joins for ids 2 to 1100, then object updates for 1101 to 1200.
    for (std::uint32_t id = 2; id <= 1100; ++id) {
        source.joined.push_back({id, {}});
    }
    for (std::uint32_t id = 1101; id <= 1200; ++id) {
        source.objects.push_back(objectAt(id, 0.0f, 0.0f));
    }
    applier.applyAll(source);
    ASSERT_EQ(remotePlayers.size(), Net::maxRemotePlayers);
    EXPECT_EQ(remotePlayers.begin()->first, 2u);
    EXPECT_EQ(remotePlayers.rbegin()->first, 1025u);
    EXPECT_EQ(logLines().size(), 1u);

    // Known players still move; the roster stays full without more lines.
    source.objects = {objectAt(2, 1.0f, 1.0f), objectAt(5000, 1.0f, 1.0f)};
    source.joined = {{5001, {}}};
    applier.applyAll(source);
    EXPECT_EQ(remotePlayers.at(2).samples.size(), 1u);
    EXPECT_EQ(remotePlayers.count(5000) + remotePlayers.count(5001), 0u);
    EXPECT_EQ(logLines().size(), 1u);

    // One leaves: one more fits, and the next one beyond is logged again.
    source.left = {2};
    applier.applyAll(source);
    source.joined = {{6000, {}}, {6001, {}}};
    applier.applyAll(source);
    EXPECT_EQ(remotePlayers.size(), Net::maxRemotePlayers);
    EXPECT_EQ(remotePlayers.count(6000), 1u);
    EXPECT_EQ(remotePlayers.count(6001), 0u);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("dropped player 6001 from the server: already 1024 other players"),
              std::string::npos)
        << lines[1];
}

TEST_F(ServerDataApplierTest, AtMost4096BlockUpdatesAreWrittenPerFrameAndABacklogWaitsInTheConnection) {
    const auto cellOf = [](int i) { return BlockPos(i % 32 - 16, i / 1024, (i / 32) % 32 - 16); };
    const auto updates = [&](int from, int to) {
        std::vector<Net::BlockUpdate> list;
        for (int i = from; i < to; ++i) {
            list.push_back(blockUpdate(cellOf(i), BlockType::Rock));
        }
        return list;
    };
    holdEveryGridItem();
    source.blockUpdates = updates(0, 10000);
    applier.applyAll(source);
    EXPECT_EQ(blocksWritten.size(), 4096u);
    EXPECT_EQ(pendingBlockUpdates.size(), 5904u);

    // More than a frame's portion waits here: what arrives meanwhile stays
    // in the connection, whose queue is bounded.
    source.blockUpdates = updates(10000, 10100);
    applier.applyAll(source);
    EXPECT_EQ(blocksWritten.size(), 8192u);
    EXPECT_EQ(source.blockUpdates.size(), 100u);
    applier.applyAll(source);
    EXPECT_EQ(blocksWritten.size(), 10100u);
    EXPECT_TRUE(source.blockUpdates.empty());
    EXPECT_EQ(blocksWritten.back().position, cellOf(10099)); // the last, in order
}

TEST_F(ServerDataApplierTest, AnUpdateArrivingRightAfterTheSnapshotOfItsGridItemIsNotLost) {
    const BlockPos cell(-16, 0, -16); // in grid item (0, 0, 0)
    // Between the frame's take of the snapshots and its take of the block
    // updates, the reader queues a snapshot and then an update of its grid item.
    source.afterSnapshotTake = [&] {
        source.snapshots.push_back(snapshot(0, 0, 0, BlockType::Empty));
        source.blockUpdates.push_back(blockUpdate(cell, BlockType::Rock));
    };
    applier.applyAll(source);
    applier.applyAll(source);
    applier.applyAll(source);
    EXPECT_EQ(gridItemsWritten, std::vector<GridItemPos>{GridItemPos(0, 0, 0)});
    EXPECT_EQ(blocksWritten.size(), 1u);
    EXPECT_EQ(blockAt(cell), BlockType::Rock);
}

TEST_F(ServerDataApplierTest, BrokenWorldDataIsDroppedWithOneLogLineOfAKindInAPeriod) {
    source.snapshots = {snapshot(0, 0, 0, BlockType::Rock, 511), snapshot(4, 0, 0, BlockType::Rock),
                        snapshot(0, -1, 0, BlockType::Rock), snapshot(1, 0, 0, BlockType::Rock)};
    source.blockUpdates = {
        blockUpdate(BlockPos(16, 0, 0), BlockType::Rock), blockUpdate(BlockPos(0, 32, 0), BlockType::Rock),
        blockUpdate(BlockPos(0, 9, 0), BlockType::Soil), blockUpdate(BlockPos(-8, 1, -16), BlockType::Soil)};
    EXPECT_NO_THROW(applier.applyAll(source));
    EXPECT_NO_THROW(applier.applyAll(source));
    EXPECT_EQ(gridItemsWritten, std::vector<GridItemPos>{GridItemPos(1, 0, 0)});
    ASSERT_EQ(blocksWritten.size(), 1u);
    EXPECT_EQ(blockAt(BlockPos(-8, 1, -16)), BlockType::Soil);
    EXPECT_EQ(blockAt(BlockPos(-16, 0, -16)), BlockType::Empty);
    {
        std::lock_guard lock(world.mutex);
        EXPECT_EQ(world.world->getGrid().itemCount(), 1u) << "only the grid item received whole";
    }

    // The first of each kind whole; the second of a kind in the period waits.
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("dropped grid item [0, 0, 0] from the server: 511 blocks where a grid item "
                            "holds 512"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("dropped grid item [4, 0, 0] from the server: outside the grid"),
              std::string::npos);
    EXPECT_NE(lines[2].find("dropped block update at [16, 0, 0] from the server: outside the world"),
              std::string::npos);
    EXPECT_NE(lines[3].find("dropped block update at [0, 9, 0] from the server: its grid item [2, 1, 2] "
                            "was never received"),
              std::string::npos)
        << lines[3];

    // At the period's end, what was counted is told in one line a kind.
    now += DroppedDataLog::period;
    applier.applyAll(source);
    lines = logLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[4].find("dropped 1 more block updates outside the world from the server"),
              std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find("dropped 1 more grid items outside the grid from the server"), std::string::npos)
        << lines[5];
    applier.applyAll(source);
    EXPECT_EQ(logLines().size(), 6u);
}

TEST_F(ServerDataApplierTest, BlockUpdatesIntoGridItemsNeverReceivedMakeNoGridItemAndFewLogLines) {
    // A server that sends one grid item in its initial state, then rounds of
    // updates into every other grid item of the small world (made whole, those
    // 63 grid items would be 31 times the budget); then one update into the
    // grid item it sent, and a chat line.
    const std::size_t itemBytes = Net::heldGridItemBytes(snapshot(0, 0, 0, BlockType::Rock));
    const Net::ReceiveLimits limits{2 * itemBytes, 2 * itemBytes};
    constexpr int rounds = 50;
    Mossgrid::Test::ScriptedServer server([](Mossgrid::Test::FramePeer& peer) {
        greetWithTheSmallWorld(peer);
        peer.sendMessage(Net::encodeGridItemSnapshot(snapshot(0, 0, 0, BlockType::Empty)));
        peer.sendMessage(Net::encodeInitialStateComplete(1));
        for (int round = 0; round < rounds; ++round) {
            for (int i = 1; i < 64; ++i) {
                const BlockPos cell(i % 4 * 8 - 16 + round % 8, (i / 4) % 4 * 8, i / 16 * 8 - 16);
                peer.sendMessage(Net::encodeBlockUpdate(blockUpdate(cell, BlockType::Rock)));
            }
        }
        peer.sendMessage(Net::encodeBlockUpdate(blockUpdate(BlockPos(-16, 0, -16), BlockType::Soil)));
        peer.sendMessage(Net::encodeChatMessage({1, 0, "server", "done"}));
        peer.waitForEnd();
    });
    Net::ClientConnection connection("mossgrid-client", PlayerProfile{}, limits);
    connection.connect("127.0.0.1", server.port(), 1, 0);
    for (const Net::GridItemSnapshot& item : connection.takeInitialSnapshots()) {
        std::lock_guard lock(world.mutex);
        world.world->setGridItem(GridItemPos(item.gridX, item.gridY, item.gridZ), item.blocks);
    }
    ConnectionDataSource data(connection);

    // Frames until the chat line shows that everything before it has come,
    // then until nothing waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (connection.isRunning() && console.entries.empty() && std::chrono::steady_clock::now() < deadline) {
        applier.applyAll(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    applier.applyAll(data);
    ASSERT_EQ(console.entries, std::vector<std::string>{"[server] done"});
    EXPECT_TRUE(connection.isRunning()) << connection.lossReason();
    EXPECT_TRUE(pendingBlockUpdates.empty());
    {
        std::lock_guard lock(world.mutex);
        EXPECT_EQ(world.world->getGrid().itemCount(), 1u);
    }
    ASSERT_EQ(blocksWritten.size(), 1u);
    EXPECT_EQ(blockAt(BlockPos(-16, 0, -16)), BlockType::Soil);

    // One line for the first, one that counts the rest once the period ends.
    EXPECT_EQ(logLines().size(), 1u);
    now += DroppedDataLog::period;
    applier.applyAll(data);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("dropped " + std::to_string(rounds * 63 - 1) +
                            " more block updates into grid items never received from the server"),
              std::string::npos)
        << lines[1];
    connection.close();
    EXPECT_EQ(server.failure(), "");
}

TEST_F(ServerDataApplierTest, RosterAndObjectUpdatesKeepTheOtherPlayersAndMoveTheOwnOne) {
    Net::PlayerJoined alice{7, {}};
    alice.profile.name = "Alice";
    Net::PlayerJoined self{1, {}};
    self.profile.name = "Me";
    source.joined = {self, alice};
    applier.applyAll(source);
    ASSERT_EQ(remotePlayers.size(), 1u);
    EXPECT_EQ(remotePlayers.at(7).profile.name, "Alice");
    EXPECT_TRUE(remotePlayers.at(7).samples.empty());

    // Off the ground, then on it: a landing at the second frame's time.
    source.objects = {objectAt(7, 0.0f, 0.0f, 0), objectAt(9, 2.0f, 2.0f, 1)};
    applier.applyAll(source);
    now = 100.05;
    source.objects = {objectAt(7, 3.0f, 4.0f, 1)};
    applier.applyAll(source);
    const RemotePlayer& a = remotePlayers.at(7);
    ASSERT_EQ(a.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(a.samples.front().receiveTime, 100.0);
    EXPECT_FLOAT_EQ(a.walkDistance, 7.0f);
    EXPECT_DOUBLE_EQ(a.landingTime, 100.05);
    // An id never announced: a default player with one sample.
    const RemotePlayer& unknown = remotePlayers.at(9);
    EXPECT_EQ(unknown.profile.name, "Player");
    EXPECT_EQ(unknown.samples.size(), 1u);
    EXPECT_EQ(unknown.walkDistance, 0.0f);
    EXPECT_EQ(unknown.landingTime, -1.0);

    for (int i = 0; i < 7; ++i) {
        source.objects = {objectAt(7, 3.0f, 4.0f, 1)};
        applier.applyAll(source);
    }
    EXPECT_EQ(remotePlayers.at(7).samples.size(), 8u);
    EXPECT_EQ(remotePlayers.at(7).samples.front().update.flags, 1u); // the first went

    // Moved and left in one frame (the server sends the last update before
    // the leave): the leave goes last, so no ghost stays.
    source.left = {7, 42};
    source.objects = {objectAt(7, 1.0f, 1.0f)};
    applier.applyAll(source);
    EXPECT_EQ(remotePlayers.count(7), 0u);

    // A broken record for a new id makes no player.
    Net::ObjectUpdate broken = objectAt(11, 0.0f, 0.0f);
    broken.yaw = std::numeric_limits<float>::quiet_NaN();
    source.objects = {broken};
    applier.applyAll(source);
    EXPECT_EQ(remotePlayers.count(11), 0u);

    // The own player takes position, speed and flags; yaw and pitch are the
    // camera's.
    player.flying = true;
    player.walking = false;
    Net::ObjectUpdate own =
        objectAt(1, 4.0f, -3.0f, Net::ObjectUpdateFlags::OnSurface | Net::ObjectUpdateFlags::InWater);
    own.speedY = -2.0f;
    own.yaw = 90.0f;
    source.objects = {own};
    applier.applyAll(source);
    EXPECT_EQ(remotePlayers.count(1), 0u);
    EXPECT_EQ(player.position, Gl::Point(4.0f, 6.0f, -3.0f));
    EXPECT_EQ(player.speed, Gl::Vector(0.0f, -2.0f, 0.0f));
    EXPECT_TRUE(player.onSurface);
    EXPECT_TRUE(player.inWater);
    EXPECT_FALSE(player.flying);
    EXPECT_TRUE(player.walking);

    own.x = std::numeric_limits<float>::infinity();
    source.objects = {own};
    applier.applyAll(source);
    EXPECT_EQ(player.position, Gl::Point(4.0f, 6.0f, -3.0f));
}

TEST_F(ServerDataApplierTest, ChatAndResultsArePrintedAsTheirLines) {
    source.chat = {{1, 7, "Alice", "hello there"}, {2, 1, "Tester", "hi"}};
    source.commands = {{5, true, "Players: 2"}, {6, false, "Permission denied."}};
    source.refills = {{1, true, 250, 1250, 2000, 200, "Refilled 250 ml."},
                      {2, false, 0, 1250, 2000, 0, "No water in reach."}};
    applier.applyAll(source);
    EXPECT_EQ(console.entries, (std::vector<std::string>{"[Alice] hello there", "[Tester] hi", "Players: 2",
                                                         "Error: Permission denied.", "Refilled 250 ml.",
                                                         "Refill failed: No water in reach."}));
}

TEST_F(ServerDataApplierTest, OnlyTheNewestSurvivalWeatherAndTimeOfAFrameCount) {
    for (int i = 1; i <= 3; ++i) {
        Net::SurvivalStatus s;
        s.enabled = true;
        s.health = 10.0 * i;
        source.survival.push_back(s);
        source.weather.push_back({static_cast<float>(i), 0.0f, std::vector<Net::CloudState>(i)});
        source.time.push_back({static_cast<std::uint64_t>(i), 0.1f * i, 600.0f, 0.25f, false});
    }
    applier.applyAll(source);
    ASSERT_EQ(shownSurvival.size(), 1u);
    EXPECT_EQ(shownSurvival[0].health, 30.0);
    EXPECT_EQ(weather.windX, 3.0f);
    EXPECT_EQ(weather.clouds.size(), 3u);
    EXPECT_EQ(dayCycle.day, 3u);
    EXPECT_FLOAT_EQ(dayCycle.dayPhase, 0.3f);
    EXPECT_EQ(dayCycle.dayLengthSeconds, 600.0f);
    EXPECT_EQ(dayCycle.lunarPhase, 0.25f);
    EXPECT_DOUBLE_EQ(dayCycle.receiveTime, 100.0);

    // Nothing new: everything stays.
    applier.applyAll(source);
    EXPECT_EQ(shownSurvival.size(), 1u);
    EXPECT_EQ(weather.windX, 3.0f);

    // A time the sky cannot be drawn for is dropped.
    now = 200.0;
    source.time = {{4, std::numeric_limits<float>::quiet_NaN(), 600.0f, 0.5f, false}};
    applier.applyAll(source);
    EXPECT_EQ(dayCycle.day, 3u);
    EXPECT_DOUBLE_EQ(dayCycle.receiveTime, 100.0);
    EXPECT_EQ(logLines().size(), 1u);
}

} // namespace
