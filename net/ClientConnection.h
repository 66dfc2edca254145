#pragma once

// The client's end of one TCP connection to a game server. connect() does the
// hello handshake and keeps what the server sent before its "initial state
// complete"; a reader thread then sorts every later message into one receive
// queue per kind, which the main thread swaps out once per frame. Any thread
// may send: a send only queues its frame, and a writer thread writes the
// queue out in order, so no caller ever waits for the network. connect() is
// the one call that waits; it can be bounded in time and called off
// (ConnectLimits). close() is bounded too. What a server sends is bounded
// as well: grid items by one budget from the handshake on and a queue that
// the reader waits on while it is full (ReceiveLimits), the rest of the
// handshake by the client's limits (ClientLimits.h), each other receive
// queue in bytes.

#include "core/PlayerProfile.h"
#include "net/ClientLimits.h"
#include "net/EnvironmentMessages.h"
#include "net/Protocol.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace Mossgrid::Net {

// The server closed the connection, in order or with a reset: what a player
// is told ("The server closed the connection"); code() keeps the socket's
// error.
class ServerClosedConnection : public std::system_error {
public:
    explicit ServerClosedConnection(std::error_code code);
    const char* what() const noexcept override;
};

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
    // Longest time for the whole handshake, from the hello to the end of the
    // initial state, however steadily the server trickles; zero is no limit.
    // Running out throws std::system_error with std::errc::timed_out
    // ("handshake: not complete after <n> s: ...").
    std::chrono::milliseconds handshakeTimeout{0};
};

// What the client keeps of a server's grid items; tests make them small.
struct ReceiveLimits {
    // Grid items held or waiting, each counted once (heldGridItemBytes),
    // over the life of the connection: more loses it, or fails connect().
    std::size_t gridItemBudget = serverGridItemBudget();
    // Grid items waiting to be taken, counted the same way. While it is
    // full the reader waits (and the server with it), so that a view the
    // game applies more slowly than it arrives costs no more than this.
    std::size_t gridItemQueueBytes = std::size_t{128} << 20;
};

class ClientConnection {
public:
    // No network work happens here.
    ClientConnection(const std::string& clientName, const PlayerProfile& profile,
                     const ReceiveLimits& receiveLimits = {});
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
    // "read: ...", "write: ...", "handshake: ..."; ServerClosedConnection when
    // the server hangs up), ProtocolError (also for a grid item sent twice in
    // the initial state, grid items past the budget (gridItemBudgetText),
    // more other players than maxRemotePlayers, or more than
    // initialStateExtraLimit bytes besides the grid items),
    // SerializationError, or std::runtime_error for a server of another
    // protocol version and, at once, for a world or a grid item the client
    // does not take (checkedServerGrid, checkServerSnapshot). Called once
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
    // Moves the initial snapshots out (initialSnapshots() is empty after),
    // so that the game does not hold them twice.
    std::vector<GridItemSnapshot> takeInitialSnapshots();
    std::int32_t initialSnapshotCount() const;
    // Non-zero block words over all initial snapshots.
    std::int64_t initialBlockCount() const;

    // Bytes that the messages of the initial state other than grid items may
    // take, together; a real one needs a small part of it.
    static constexpr std::size_t initialStateExtraLimit = std::size_t{4} << 20;
    // Bytes that each receive queue but the grid items' (ReceiveLimits) may
    // hold between two takes, far beyond what a game receives in that time.
    static constexpr std::size_t receiveQueueLimit = std::size_t{32} << 20;

    // True while the connection is up. It turns false for good when it is
    // lost: a read or decode fails (the server went away, a bad message), a
    // receive queue passes its bound, grid items pass the budget, a write
    // fails, the send queue passes FrameWriter::queueLimit; and on close().
    bool isRunning() const;
    // Why the connection was lost ("The server closed the connection" when
    // it hung up or reset, "receive queue full: ...", gridItemBudgetText,
    // "send queue full: the server is not reading", "Payload is too large",
    // ...); empty while it runs. A stop caused by close() is no loss and
    // normally leaves it empty.
    std::string lossReason() const;

    // Each moves its whole queue out, leaving it empty. Records keep their
    // arrival order within a queue; joins and leaves are kept apart. A grid
    // item received again while its snapshot still waits replaces that
    // snapshot in its place, so the queue holds each grid item at most once.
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

    // Queue one whole frame for the writer thread and return at once; frames
    // are written in the order they were queued and never interleave. On a
    // connection that is not running (lost, closed, never connected) and for
    // the frame that would pass FrameWriter::queueLimit (which loses the
    // connection), throws std::system_error "write: ..." and queues nothing.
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

    // Says Disconnect to the server when the queue ahead of it is written
    // within about a second, shuts the socket down, joins the threads and
    // closes the socket: never longer than about 2 s, whatever the server
    // does. Never throws for those steps; safe to call again and after a
    // failed connect. Not to be called while another thread is in a send or
    // take of this connection.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Mossgrid::Net
