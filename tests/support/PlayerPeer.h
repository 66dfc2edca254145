#pragma once

// A player that speaks the game protocol by hand over a FramePeer: says hello
// and reads the server's answer up to the initial state, then waits for the
// messages a test expects, each wait under a deadline.

#include "net/Messages.h"
#include "tests/support/FramePeer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Mossgrid::Test {

// A Hello of a client called clientName whose profile has that name and uuid.
Net::Message helloMessage(const std::string& clientName, const std::string& uuid,
                          std::int32_t version = Net::ProtocolVersion);

struct PlayerPeer {
    FramePeer peer;
    Net::PlayerSpawn spawn;
    std::vector<Net::Message> helloSequence;

    // Connects to 127.0.0.1:port (from fromAddress when given).
    explicit PlayerPeer(std::uint16_t port, const std::string& fromAddress = "");

    // Reads until a message of `type` that `accept` takes; the messages read
    // before it are handed to `skipped` when given. PeerTimedOut at the deadline.
    Net::Message waitFor(Net::MessageType type, const std::function<bool(const Net::Message&)>& accept = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(10),
                         const std::function<void(const Net::Message&)>& skipped = {});

    // Says hello and reads the whole answer up to the initial-state message,
    // keeping it in helloSequence and the spawn in `spawn`.
    void join(const std::string& name, const std::string& uuid);
};

} // namespace Mossgrid::Test
