// The world's time and weather across a restart of the real server program:
// an administrator changes them through its session, the server is stopped
// by SIGTERM, and the next run greets a returning client with them.

#include "net/Messages.h"
#include "tests/support/FramePeer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace Mossgrid;
using namespace std::chrono_literals;
using Mossgrid::Test::FramePeer;
using Mossgrid::Test::PeerTimedOut;
using Mossgrid::Test::TempDir;
using Net::MessageType;

namespace {

// Deadline bounds each call of nextOfType and the whole hello read in join, not each single read.
constexpr auto Deadline = 10s;

// Discards messages of other types and recomputes the time left before every read, so the total
// wait stays within Deadline; it throws PeerTimedOut once that time is used up.
Net::Message nextOfType(FramePeer& peer, MessageType type) {
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            throw PeerTimedOut("no message of type " + std::to_string(Net::toCode(type)));
        }
        Net::Message m = peer.readMessage(left);
        if (m.type == Net::toCode(type)) {
            return m;
        }
    }
}

// Says hello and returns the hello sequence up to the initial-state message.
std::vector<Net::Message> join(FramePeer& peer) {
    Net::Hello hello;
    hello.protocolVersion = Net::ProtocolVersion;
    hello.clientName = "admin";
    hello.profile.uuid = "uuid-admin";
    hello.profile.name = "admin";
    peer.sendMessage(Net::encodeHello(hello));
    std::vector<Net::Message> sequence;
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    // The empty() check comes first, so back() is never called on an empty vector; the loop stops
    // right after InitialStateComplete is stored.
    while (sequence.empty() || sequence.back().type != Net::toCode(MessageType::InitialStateComplete)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, left is zero or negative, so at least 1 ms is passed and
        // each further read waits only that long.
        sequence.push_back(peer.readMessage(std::max(left, 1ms)));
    }
    return sequence;
}

// Returns the first message of the type, decoded; if there is none it records a non-fatal failure
// and returns a value-initialised Record, so the later checks still run.
template <typename Record, typename Decode>
Record firstOf(const std::vector<Net::Message>& sequence, MessageType type, Decode decode) {
    for (const Net::Message& m : sequence) {
        if (m.type == Net::toCode(type)) {
            return decode(m);
        }
    }
    ADD_FAILURE() << "no message of type " << Net::toCode(type) << " in the hello sequence";
    return Record{};
}

// Both runs get the same admin list, so the returning client on the second run is the same
// administrator.
const std::string AdminSection = "[admin]\nplayer_uuids = [\"uuid-admin\"]\n";

} // namespace

TEST(ServerRestart, AdministratorsTimeAndWeatherSurviveAStopBySignal) {
    TempDir dir;
    // Declared outside the block so the id outlives the first server and its connection.
    std::uint64_t cloudId = 0;
    {
        Mossgrid::Test::StartedServer server = Mossgrid::Test::startSmallServer(dir.path(), AdminSection);
        FramePeer peer = FramePeer::connect(server.port);
        join(peer);
        const auto command = [&](std::uint64_t id, const std::string& text) {
            peer.sendMessage(Net::encodeCommandRequest(Net::CommandRequest{id, text}));
            const Net::CommandResult result =
                Net::decodeCommandResult(nextOfType(peer, MessageType::CommandResult));
            EXPECT_EQ(result.requestId, id);
            EXPECT_TRUE(result.success) << text << " -> " << result.text;
            return result.text;
        };
        command(1, "/time pause");
        command(2, "/time set sunset");
        const std::string rain = command(3, "/weather rain here 0.5");
        // "cloudId=" is 8 characters long, so at + 8 is the first digit, and stoull stops at the
        // first non-digit: a reply holding "cloudId=42 ..." gives 42.
        const std::size_t at = rain.find("cloudId=");
        ASSERT_NE(at, std::string::npos) << rain;
        cloudId = std::stoull(rain.substr(at + 8));

        ASSERT_TRUE(server.process->signal(SIGTERM));
        // Waiting for exit code 0 after SIGTERM makes the stop finish before the block ends and
        // the second run opens the same directory.
        ASSERT_EQ(server.process->wait(60s), 0) << server.process->stderrText();
    }

    // The same dir.path() makes the second process start from the state the first one left there.
    Mossgrid::Test::StartedServer again = Mossgrid::Test::startSmallServer(dir.path(), AdminSection);
    FramePeer peer = FramePeer::connect(again.port);
    const std::vector<Net::Message> sequence = join(peer);

    const Net::TimeUpdate time = firstOf<Net::TimeUpdate>(sequence, MessageType::TimeUpdate,
                                                          [](auto& m) { return Net::decodeTimeUpdate(m); });
    EXPECT_TRUE(time.paused);
    EXPECT_EQ(time.day, 0u);
    // The test expects "/time set sunset" to be kept as phase 0.75 of day 0.
    EXPECT_EQ(time.dayPhase, 0.75f);

    const Net::WeatherUpdate weather = firstOf<Net::WeatherUpdate>(
        sequence, MessageType::WeatherUpdate, [](auto& m) { return Net::decodeWeatherUpdate(m); });
    // Every cloud with the saved id is checked for its intensity; found only records that at least
    // one exists.
    bool found = false;
    for (const Net::CloudState& cloud : weather.clouds) {
        if (cloud.cloudId == cloudId) {
            found = true;
            EXPECT_FLOAT_EQ(cloud.rainIntensity, 0.5f);
        }
    }
    EXPECT_TRUE(found) << "cloud " << cloudId << " is gone after the restart";
}
