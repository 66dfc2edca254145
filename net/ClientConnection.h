#pragma once

// The client's end of one TCP connection to a game server. connect() does the
// hello handshake and keeps what the server sent before its "initial state
// complete"; a reader thread then sorts every later message into one receive
// queue per kind, which the main thread swaps out once per frame. Any thread
// may send. Socket work is blocking; only connect() can be bounded in time and
// called off (ConnectLimits).

#include "core/PlayerProfile.h"
#include "net/EnvironmentMessages.h"
#include "net/Protocol.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Mossgrid::Net {

// Bounds of connect() for a caller that must not wait without end: a server
// that accepts and never answers, or a player who gives up.
struct ConnectLimits {
    // Longest wait for one connection attempt and, in the handshake, for the
    // server's next bytes; zero waits without limit. Running out throws
    // std::system_error with std::errc::timed_out ("read: Connection timed
    // out" in the handshake).
    std::chrono::milliseconds answerTimeout{0};
    // Looked at while connect() waits (about every 50 ms); once it is true,
    // connect() throws std::system_error with std::errc::operation_canceled.
    // Not owned; it must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

class ClientConnection {
public:
    // No network work happens here.
    ClientConnection(const std::string& clientName, const PlayerProfile& profile);
    // Closes first (see close()).
    ~ClientConnection();

    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;
    ClientConnection(ClientConnection&&) = delete;
    ClientConnection& operator=(ClientConnection&&) = delete;

    // Resolves host once, then makes max(retryCount, 1) connection attempts,
    // each followed by a pause of retryDelayMs when it fails; then the
    // handshake and the reader thread. Throws on any failure: std::system_error
    // ("resolve: ...", "close: ...", the last connection error alone,
    // "read: ...", "write: ..."), ProtocolError, SerializationError, or
    // std::runtime_error for a server of another protocol version. Called once
    // per object; after a throw, destroy the object. The limits bound the
    // connection attempts, the pauses between them and the handshake; the
    // bytes sent and expected are the same either way.
    void connect(const std::string& host, std::uint16_t port, int retryCount, int retryDelayMs,
                 const ConnectLimits& limits = {});

    // What the handshake received; unchanged once connect() has returned. The
    // hello reply's values are kept even when the version check fails.
    const std::string& serverName() const;
    std::int32_t serverProtocolVersion() const;
    const WorldInfo& worldInfo() const;
    const PlayerSpawn& playerSpawn() const;
    const std::vector<GridItemSnapshot>& initialSnapshots() const;
    std::int32_t initialSnapshotCount() const;
    // Non-zero block words over all initial snapshots.
    std::int32_t initialBlockCount() const;

    // True while the reader goes on reading. It turns false when a read or
    // decode fails (the server went away, a bad message) and on close().
    bool isRunning() const;
    // The text of the error that stopped the reader ("read: End of file" when
    // the server hung up); empty while it runs. A stop caused by close() is
    // no error and normally leaves it empty.
    std::string readError() const;

    // Each moves its whole queue out, leaving it empty. Records keep their
    // arrival order within a queue; joins and leaves are kept apart.
    std::vector<ObjectUpdate> takeObjectUpdates();
    std::vector<GridItemSnapshot> takeGridItemSnapshots();
    std::vector<BlockUpdate> takeBlockUpdates();
    std::vector<ChatMessage> takeChatMessages();
    std::vector<PlayerJoined> takeJoinedPlayers();
    std::vector<std::uint32_t> takeLeftPlayers();
    std::vector<WeatherUpdate> takeWeatherUpdates();
    std::vector<TimeUpdate> takeTimeUpdates();
    std::vector<CommandResult> takeCommandResults();
    std::vector<RefillResult> takeRefillResults();
    std::vector<SurvivalStatus> takeSurvivalStatuses();

    // Writes one whole frame; frames from different threads never interleave.
    // A failed write throws std::system_error "write: ..." and leaves the
    // connection as it is.
    void send(const Message& message);
    void sendInput(const InputCommand& input);
    void sendBlockUpdate(const BlockUpdate& update);
    // std::invalid_argument for an empty text or one above MaxChatLength bytes.
    void sendChat(const std::string& text);
    // Returns the request id the server's CommandResult will carry. The same
    // argument checks as sendChat (MaxCommandLength); a rejected text takes no id.
    std::uint64_t sendCommand(const std::string& text);
    // Returns the request id the server's RefillResult will carry.
    std::uint64_t sendRefill();

    // Says Disconnect to the server, shuts the socket down, joins the reader
    // and closes the socket. Never throws for those steps; safe to call again
    // and after a failed connect. Not to be called while another thread is in
    // a send or take of this connection.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Mossgrid::Net
