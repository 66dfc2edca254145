#pragma once

#include "net/Messages.h"
#include "server/host/WorldHost.h"
#include "server/network/GridItemFrames.h"
#include "server/network/SharedFrame.h"
#include "server/network/SlidingWindowLimit.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace Mossgrid::Server {

// The server side of one client's connection: reads frames, hands the
// messages to the world host and answers, binds the connection to a player
// through the hello sequence, keeps the grid items the client has been sent
// and writes every outgoing frame through one queue, one write at a time.
// Lives as long as one of its reads or writes is pending; the network server
// holds weak references only. Runs on the event loop's thread.
class ClientSession : public std::enable_shared_from_this<ClientSession> {
public:
    // Bytes that may wait to be sent to one client; a client that lets more
    // pile up has stopped reading and is dropped.
    static constexpr std::size_t MaxQueuedBytes = std::size_t{64} << 20;
    // Grid items coming into view (the hello's and those of every later move
    // or teleport) are encoded as the socket drains: the next ones once fewer
    // than ViewLowWaterBytes wait, until ViewWindowBytes do. So the bound
    // above measures a client that does not read, never the size of a view.
    static constexpr std::size_t ViewWindowBytes = std::size_t{1} << 20;
    static constexpr std::size_t ViewLowWaterBytes = std::size_t{256} << 10;
    // Grid items made under one hold of the world mutex.
    static constexpr std::size_t ViewItemsPerBatch = 16;
    // The payload buffer grows by at most this much before the bytes arrive.
    static constexpr std::size_t PayloadChunkBytes = std::size_t{64} << 10;
    // What one write may take from the front of the queue.
    static constexpr std::size_t MaxFramesPerWrite = 4096;
    static constexpr std::size_t MaxBytesPerWrite = std::size_t{256} << 10;
    // Frames up to this size are copied together into one buffer of a write.
    static constexpr std::size_t CopiedFrameBytes = 1024;
    // Client texts in console lines are cut to this many bytes.
    static constexpr std::size_t MaxConsoleTextBytes = 64;

    // A connection that has not completed its hello this long after start
    // is closed.
    static constexpr std::chrono::milliseconds DefaultHelloTimeout{10'000};

    // Grid items are encoded through `gridItemFrames`, shared with the
    // other sessions; without it each is encoded for this session alone.
    // `maxQueuedBytes` is MaxQueuedBytes but in tests.
    ClientSession(WorldHost* worldHost, asio::ip::tcp::socket socket,
                  std::chrono::milliseconds helloTimeout = DefaultHelloTimeout,
                  std::shared_ptr<GridItemFrames> gridItemFrames = nullptr,
                  std::size_t maxQueuedBytes = MaxQueuedBytes);
    ~ClientSession();

    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Prints the connection line, starts reading and the hello timeout.
    void start();

    // Encodes the message for this session alone and queues it; nothing
    // when the session is closed.
    void send(const Net::Message& message);
    // Queues a frame shared with other sessions; nothing when closed.
    void sendFrame(const SharedFrame& frame);

    // Queues the grid items that came into view since the last call; they
    // are sent as the client reads.
    void updateVisibleSnapshots();
    void sendSurvivalStatus();
    // Queues each block-update frame whose grid item this client has been
    // sent. A grid item in view that was never sent (it was empty) is sent
    // whole instead, so the client sees the change; one still waiting to be
    // sent carries the change when it goes.
    void sendBlockUpdates(const std::vector<SharedFrame>& frames,
                          const std::vector<GridItemTriple>& positions, std::int32_t visibleRadius);

    // Removes the player, shuts the socket down and closes it.
    void close();
    void closeIfOpen();

    // For a server that stops: sends nothing more and ends the stream, so
    // the peer reads its end in order; what waited to be sent is dropped.
    // The session stays open and keeps its player.
    void endSending();
    // After endSending, with the event loop stopped: reads and drops the
    // peer's input until the peer closes its end or `deadline` passes, then
    // closes the socket. Closed with input unread, the socket would send a
    // reset, which may destroy what the peer has not read yet.
    void closeAfterPeer(std::chrono::steady_clock::time_point deadline);

    std::uint32_t boundPlayerId() const { return playerId; }
    bool hasPlayer() const { return playerId != 0; }
    bool isClosed() const { return closed; }
    bool isOpen() const { return socket.is_open(); }
    // The peer's address, known once started.
    const asio::ip::address& remoteAddress() const { return peerAddress; }
    // Bytes waiting to be sent, the held-back tick traffic included.
    std::size_t queuedBytes() const { return writeQueueBytes + heldBackBytes; }
    // Whether the hello's grid items are still being sent.
    bool isSendingInitialState() const { return initialPending; }
    // Grid items in view that wait to be sent.
    std::size_t unsentViewItems() const { return unsentView.size(); }

    // A client's text made fit for one console line: cut to
    // MaxConsoleTextBytes (on a character boundary, "..." appended) with
    // control characters and backslashes escaped.
    static std::string consoleText(const std::string& text);

private:
    void readHeader();
    void onHeaderRead(const std::error_code& error);
    void readPayload(Net::MessageHeader header);
    void onPayloadRead(const std::error_code& error, Net::MessageHeader header);
    // Reads the rest of the payload one chunk at a time.
    void readPayloadChunk(Net::MessageHeader header);
    // Prints the protocol error and closes.
    void failProtocol(const std::exception& error);

    // Queues for writing, or holds back while the initial state is being sent.
    void deliver(SharedFrame frame);
    void enqueueFrame(SharedFrame frame);
    // Drops the client when more than MaxQueuedBytes wait; true when it did.
    bool dropIfNotReading();
    void doWrite();
    void onWrite(const std::error_code& error);

    // Queues the next grid items of the view while fewer than
    // ViewWindowBytes wait. After the hello's last, InitialStateComplete and
    // then what was held back meanwhile.
    void sendUnsentView();
    void finishInitialState();

    void handleMessage(const Net::Message& message);
    void handleHello(const Net::Message& message);
    void handleCommand(const Net::Message& message);
    void handleRefill(const Net::Message& message);

    // The snapshot frame of a grid item; the world mutex is held.
    SharedFrame gridItemFrame(const GridItemTriple& position, const GridItem& item);

    bool allowRefill();

    WorldHost* worldHost;
    std::shared_ptr<GridItemFrames> gridItemFrames;
    asio::ip::tcp::socket socket;
    std::array<std::uint8_t, Net::FrameHeaderSize> headerBuffer{};
    std::vector<std::uint8_t> payload;
    std::deque<SharedFrame> writeQueue;
    // The write in flight: its first writeFrameCount frames of the queue, as
    // writeBuffers over the frames and the small ones' copies in copiedFrames.
    std::size_t writeFrameCount = 0;
    std::vector<asio::const_buffer> writeBuffers;
    std::vector<std::uint8_t> copiedFrames;
    GridItemTripleSet sentGridItems;
    GridItemTriple snapshotCenter;
    // At most 5 chat lines, and 5 commands, in any 2 s: a client must not be
    // able to flood the others or the log.
    SlidingWindowLimit chatRate{5, 2'000'000'000};
    SlidingWindowLimit commandRate{5, 2'000'000'000};
    std::int64_t lastRefillTime = 0;
    std::uint32_t playerId = 0;
    bool welcomed = false;
    bool closed = false;
    // endSending was called: nothing is queued or written any more.
    bool sendingEnded = false;

    // Bytes queued and not yet written.
    std::size_t writeQueueBytes = 0;
    // A write is in flight or posted.
    bool writing = false;

    // Grid items of the view still to send, in order, and the same as a set;
    // none of them is in sentGridItems. While the hello's are sent
    // (initialPending), frames for this client wait in `heldBack`, so that
    // the client sees its initial state whole before anything else.
    std::deque<GridItemTriple> unsentView;
    GridItemTripleSet unsentViewSet;
    std::size_t lastGridItemFrameBytes = 0;
    bool initialPending = false;
    std::deque<SharedFrame> heldBack;
    std::size_t heldBackBytes = 0;
    // "address:port" of the peer for console lines.
    std::string peer;
    asio::ip::address peerAddress;
    std::chrono::milliseconds helloTimeout;
    std::size_t maxQueuedBytes;
    asio::steady_timer helloTimer;
};

} // namespace Mossgrid::Server
