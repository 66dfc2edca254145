// A refill asked for by a client over the network: the request passes the
// session to the world host, which looks along the player's last view, takes
// water from the block it finds and answers; the lowered block reaches the
// client as a block update and the fuller pack in the next survival status.
// The real server program on 127.0.0.1 with the small flat world.

#include "core/BlockData.h"
#include "net/Messages.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace Mossgrid;
using namespace std::chrono_literals;
using Mossgrid::Test::FramePeer;
using Mossgrid::Test::PeerTimedOut;
using Mossgrid::Test::TempDir;
using Net::MessageType;

namespace {

constexpr auto Deadline = 10s;

// Reads until a message of `type` that `accept` takes.
Net::Message waitFor(FramePeer& peer, MessageType type,
                     const std::function<bool(const Net::Message&)>& accept = {}) {
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            throw PeerTimedOut("no message of type " + std::to_string(Net::toCode(type)));
        }
        Net::Message m = peer.readMessage(left);
        if (m.type == Net::toCode(type) && (!accept || accept(m))) {
            return m;
        }
    }
}

Net::Message place(const BlockPos& p, BlockType type, std::uint8_t quantity = 0) {
    BlockData block(p, type);
    if (quantity != 0) {
        block.setQuantity(quantity);
    }
    return Net::encodeBlockUpdate(Net::BlockUpdate{p, block.word, false});
}

} // namespace

TEST(ServerRefill, RequestFromAClientTakesWaterInViewAndIsAnswered) {
    TempDir dir;
    // The player comes back to [-24, 5.5, -24] (eye at y = 10.5) with half a pack.
    std::filesystem::create_directories(dir / "world-data");
    TempDir::writeFile(dir / "world-data" / "player-state.toml",
                       "[[player]]\nuuid = \"uuid-thirsty\"\nx = -24\ny = 5.5\nz = -24\nwater_ml = 1000\n");
    // No evaporation: the source keeps exactly what the refill leaves in it.
    Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(
        dir.path(), std::string("[survival]\nenabled = true\n\n[water_cycle]\nenabled = false\n"));

    FramePeer peer = FramePeer::connect(server.port);
    Net::Hello hello;
    hello.protocolVersion = Net::ProtocolVersion;
    hello.clientName = "thirsty";
    hello.profile.uuid = "uuid-thirsty";
    hello.profile.name = "thirsty";
    peer.sendMessage(Net::encodeHello(hello));
    const Net::PlayerSpawn spawn = Net::decodePlayerSpawn(waitFor(peer, MessageType::PlayerSpawn));
    ASSERT_EQ(spawn.x, -24.0f);
    ASSERT_EQ(spawn.y, 5.5f);
    ASSERT_EQ(spawn.z, -24.0f);
    const Net::SurvivalStatus before = Net::decodeSurvivalStatus(waitFor(peer, MessageType::SurvivalStatus));
    EXPECT_TRUE(before.enabled);
    EXPECT_EQ(before.waterMl, 1000.0);
    EXPECT_EQ(before.packCapacityMl, 2000.0);
    waitFor(peer, MessageType::InitialStateComplete);

    const auto refill = [&](std::uint64_t requestId) {
        peer.sendMessage(Net::encodeRefillRequest(requestId));
        return Net::decodeRefillResult(waitFor(peer, MessageType::RefillResult, [&](const Net::Message& m) {
            return Net::decodeRefillResult(m).requestId == requestId;
        }));
    };

    // Without an input the player looks level towards -z, over open ground.
    EXPECT_EQ(refill(1),
              (Net::RefillResult{1, false, 0.0, 1000.0, 2000.0, 0, "Aim directly at water to refill"}));

    // A full water block in a rock basin four blocks away, at y = 2.
    const BlockPos water(-24, 2, -28);
    for (const BlockPos& rock : {BlockPos(-24, 1, -28), BlockPos(-25, 2, -28), BlockPos(-23, 2, -28),
                                 BlockPos(-24, 2, -29), BlockPos(-24, 2, -27)}) {
        peer.sendMessage(place(rock, BlockType::Rock));
    }
    peer.sendMessage(place(water, BlockType::Water, 255));
    waitFor(peer, MessageType::BlockUpdate,
            [&](const Net::Message& m) { return Net::decodeBlockUpdate(m).position == water; });

    // Look down at it: from the eye 8.5 down and 4 along -z.
    const float pitch = static_cast<float>(std::atan2(-8.5, 4.0) * 180.0 / 3.141592653589793);
    peer.sendMessage(Net::encodeInputCommand(Net::InputCommand{spawn.playerId, 0, -90.0f, pitch}));
    std::this_thread::sleep_for(300ms); // past the refill rate limit

    // 40 units of 25 ml fill the missing 1000 ml; 215 stay in the block.
    EXPECT_EQ(refill(2), (Net::RefillResult{2, true, 1000.0, 2000.0, 2000.0, 215, "Refilled 1000 ml"}));

    const Net::BlockUpdate lowered =
        Net::decodeBlockUpdate(waitFor(peer, MessageType::BlockUpdate, [&](const Net::Message& m) {
            const Net::BlockUpdate u = Net::decodeBlockUpdate(m);
            return u.position == water && Packed::quantity(u.block) != 255;
        }));
    EXPECT_EQ(Packed::type(lowered.block), BlockType::Water);
    EXPECT_EQ(Packed::quantity(lowered.block), 215);

    const Net::SurvivalStatus after = Net::decodeSurvivalStatus(waitFor(peer, MessageType::SurvivalStatus));
    EXPECT_EQ(after.waterMl, 2000.0);
}
