/*
 * Builds Hello messages and drives a scripted player over a FramePeer. waitFor reads messages
 * until one of the wanted type passes `accept`, handing the skipped ones to a callback, all under
 * one overall deadline. join sends a hello, then records every message up to the initial-state end
 * in helloSequence and picks the spawn out of them.
 */
#include "tests/support/PlayerPeer.h"

namespace Mossgrid::Test {

Net::Message helloMessage(const std::string& clientName, const std::string& uuid, std::int32_t version) {
    Net::Hello h;
    h.protocolVersion = version;
    h.clientName = clientName;
    // The client name also serves as the profile name.
    h.profile.uuid = uuid;
    h.profile.name = clientName;
    return Net::encodeHello(h);
}

PlayerPeer::PlayerPeer(std::uint16_t port, const std::string& fromAddress)
    : peer(FramePeer::connect(port, PeerTimeout, fromAddress)) {}

Net::Message PlayerPeer::waitFor(Net::MessageType type,
                                 const std::function<bool(const Net::Message&)>& accept,
                                 std::chrono::milliseconds timeout,
                                 const std::function<void(const Net::Message&)>& skipped) {
    // One deadline covers every read; each read gets only the time left, so a stream of unwanted
    // messages cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            throw PeerTimedOut("no message of type " + std::to_string(Net::toCode(type)));
        }
        Net::Message m = peer.readMessage(left);
        // An empty accept takes the first message of the given type.
        if (m.type == Net::toCode(type) && (!accept || accept(m))) {
            return m;
        }
        if (skipped) {
            skipped(m);
        }
    }
}

void PlayerPeer::join(const std::string& name, const std::string& uuid) {
    peer.sendMessage(helloMessage(name, uuid));
    // Skipped messages are appended in arrival order, then the final message. helloSequence is
    // never cleared, so a second join adds to it.
    const Net::Message end = waitFor(Net::MessageType::InitialStateComplete, {}, std::chrono::seconds(10),
                                     [&](const Net::Message& m) { helloSequence.push_back(m); });
    helloSequence.push_back(end);
    for (const Net::Message& m : helloSequence) {
        // The last PlayerSpawn in the sequence wins; with none, spawn keeps its earlier value.
        if (m.type == Net::toCode(Net::MessageType::PlayerSpawn)) {
            spawn = Net::decodePlayerSpawn(m);
        }
    }
}

} // namespace Mossgrid::Test
