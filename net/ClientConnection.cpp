#include "net/ClientConnection.h"

#include "core/GridItemPos.h"
#include "net/ClientLimits.h"
#include "net/FrameWriter.h"

#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Mossgrid::Net {

ServerClosedConnection::ServerClosedConnection(std::error_code code) : std::system_error(code) {}

const char* ServerClosedConnection::what() const noexcept {
    return "The server closed the connection";
}

namespace {

// One receive queue: records in arrival order, and the bytes they hold,
// counted as the record itself and its message's payload.
template <typename T> struct ReceiveQueue {
    std::mutex mutex;
    std::vector<T> records;
    std::size_t bytes = 0;

    // False, keeping nothing, when the record would take the queue past `limit`.
    bool push(T&& record, std::size_t payloadSize, std::size_t limit) {
        const std::size_t cost = sizeof(T) + payloadSize;
        std::lock_guard lock(mutex);
        if (bytes + cost > limit) {
            return false;
        }
        bytes += cost;
        records.push_back(std::move(record));
        return true;
    }

    std::vector<T> take() {
        std::lock_guard lock(mutex);
        bytes = 0;
        return std::exchange(records, {});
    }
};

void checkText(const std::string& text, std::size_t maxLength, const char* empty, const char* tooLong) {
    if (text.empty()) {
        throw std::invalid_argument(empty);
    }
    if (text.size() > maxLength) {
        throw std::invalid_argument(tooLong);
    }
}

// How often a bounded wait looks at the cancel flag.
constexpr std::chrono::milliseconds cancelCheckInterval{50};

// An orderly end or a reset, as asio reports it on a read and the system on
// a write (asio's system errors have a category of their own).
bool isServerHangUp(const std::error_code& code) {
    return code == asio::error::eof || code == asio::error::connection_reset ||
           code == asio::error::broken_pipe || code == std::errc::connection_reset ||
           code == std::errc::broken_pipe;
}

[[noreturn]] void throwReadError(const std::error_code& code) {
    if (isServerHangUp(code)) {
        throw ServerClosedConnection(code);
    }
    throw std::system_error(code, "read");
}

// What a failure of the socket tells the player: a server that hung up in
// words, anything else as the socket says it, after `where`.
std::string lossText(const std::error_code& code, const char* where) {
    if (isServerHangUp(code)) {
        return ServerClosedConnection(code).what();
    }
    return std::system_error(code, where).what();
}

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point noDeadline = Clock::time_point::max();

bool isCancelled(const ConnectLimits& limits) {
    return limits.cancel != nullptr && limits.cancel->load();
}

// Waits until the socket is ready for `events` (or reports an error or hang-up,
// which the following call then reads). Returns operation_canceled once the
// cancel flag is set and timed_out when the limit or the deadline runs out.
std::error_code waitReady(int fd, short events, const ConnectLimits& limits,
                          Clock::time_point deadline = noDeadline) {
    const auto start = Clock::now();
    for (;;) {
        if (isCancelled(limits)) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const auto now = Clock::now();
        std::chrono::milliseconds slice = cancelCheckInterval;
        if (limits.answerTimeout > std::chrono::milliseconds::zero()) {
            const auto left =
                limits.answerTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
            if (left <= std::chrono::milliseconds::zero()) {
                return std::make_error_code(std::errc::timed_out);
            }
            slice = std::min(slice, left);
        }
        if (deadline != noDeadline) {
            if (now >= deadline) {
                return std::make_error_code(std::errc::timed_out);
            }
            // Rounded up, so that the last slice does not spin at zero.
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready > 0) {
            return {};
        }
        if (ready < 0 && errno != EINTR) {
            return {errno, std::system_category()};
        }
    }
}

// The pause between connection attempts, cut short by the cancel flag.
void pause(int delayMs, const ConnectLimits& limits) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        if (isCancelled(limits)) {
            throw std::system_error(std::make_error_code(std::errc::operation_canceled), "connect");
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, cancelCheckInterval));
    }
}

std::string secondsText(std::chrono::milliseconds duration) {
    std::ostringstream text;
    text << std::chrono::duration<double>(duration).count();
    return text.str();
}

std::int64_t countBlocks(const GridItemSnapshot& snapshot) {
    std::int64_t count = 0;
    for (PackedBlock block : snapshot.blocks) {
        if (block != 0) {
            ++count;
        }
    }
    return count;
}

} // namespace

// Members in the order they are built; destruction runs the other way, so the
// socket goes before the I/O context it belongs to.
struct ClientConnection::Impl {
    asio::io_context ioContext; // never run; the socket needs one
    asio::ip::tcp::socket socket{ioContext};
    std::string clientName;
    PlayerProfile profile;
    std::string serverName;
    std::int32_t serverProtocolVersion = 0;
    WorldInfo worldInfo;
    PlayerSpawn playerSpawn;
    // The grid of worldInfo, checked as it arrived.
    GridConfig grid;
    ReceiveLimits receiveLimits;
    // Every grid item received so far and what they count against the
    // budget; the handshake, then the reader alone touch them.
    std::unordered_set<GridItemPos> heldGridItems;
    std::size_t heldGridItemsBytes = 0;
    std::vector<GridItemSnapshot> initialSnapshots;
    std::int32_t initialSnapshotCount = 0;
    std::int64_t initialBlockCount = 0;
    std::atomic<bool> running{false};
    std::thread readThread;

    FrameWriter writer;

    ReceiveQueue<ObjectUpdate> objectUpdates;
    // A grid item received again while it waits takes its own place. The
    // reader waits for gridItemSpace while the queue is full.
    std::mutex gridItemSnapshotsMutex;
    std::condition_variable gridItemSpace;
    std::vector<GridItemSnapshot> gridItemSnapshots;
    std::unordered_map<GridItemPos, std::size_t> gridItemSnapshotSlots;
    std::size_t gridItemSnapshotBytes = 0;
    ReceiveQueue<BlockUpdate> blockUpdates;
    ReceiveQueue<ChatMessage> chatMessages;
    ReceiveQueue<PlayerJoined> joinedPlayers;
    ReceiveQueue<std::uint32_t> leftPlayers;
    ReceiveQueue<WeatherUpdate> weatherUpdates;
    ReceiveQueue<TimeUpdate> timeUpdates;
    ReceiveQueue<CommandResult> commandResults;
    ReceiveQueue<RefillResult> refillResults;
    ReceiveQueue<SurvivalStatus> survivalStatuses;

    // Why the connection was lost, for an owner that wants to show it; the
    // code is what later sends throw. Once closing, failures are only echoes
    // of the close and are not kept.
    mutable std::mutex stateMutex;
    std::string lossReason;
    bool lost = false;
    std::error_code lostCode;
    bool closing = false;

    std::atomic<std::uint64_t> nextCommandRequestId{1};
    std::atomic<std::uint64_t> nextRefillRequestId{1};

    // The limits of the connect() under way. Reads honour them only until the
    // reader thread starts (set and cleared before it exists).
    ConnectLimits limits;
    bool boundedReads = false;
    Clock::time_point handshakeDeadline = noDeadline;

    Impl(const std::string& name, const PlayerProfile& playerProfile, const ReceiveLimits& receive)
        : clientName(name), profile(playerProfile), receiveLimits(receive) {}

    Message readMessage();
    void readExactly(std::uint8_t* data, std::size_t size);
    void send(const Message& message);
    void startWriter();
    std::error_code lossCode() const;
    void loseConnection(std::error_code code, const std::string& reason, bool shutDown);

    bool isBounded() const {
        return limits.answerTimeout > std::chrono::milliseconds::zero() || limits.cancel != nullptr ||
               limits.handshakeTimeout > std::chrono::milliseconds::zero();
    }
    std::error_code connectOnce(const asio::ip::tcp::endpoint& endpoint);
    void connectSocket(const std::string& host, std::uint16_t port, int retryCount, int retryDelayMs);
    void sendHello();
    void readHelloReply();
    void readWorldInfo();
    void readPlayerSpawn();
    void readInitialState();

    void startReadLoop();
    void readLoop();
    void queueMessage(const Message& message);
    // Counts a grid item against the budget the first time it comes; false
    // when that passes the budget.
    bool holdGridItem(const GridItemSnapshot& snapshot);
    bool queueGridItemSnapshot(GridItemSnapshot&& snapshot);
    // Wakes a reader that waits for room in the grid items' queue.
    void wakeGridItemWaiter();

    void close();
};

Message ClientConnection::Impl::readMessage() {
    std::array<std::uint8_t, FrameHeaderSize> headerBytes{};
    readExactly(headerBytes.data(), headerBytes.size());
    const MessageHeader header = MessageHeader::fromNetwork(headerBytes);
    std::vector<std::uint8_t> payload(header.payloadLength);
    if (!payload.empty()) {
        readExactly(payload.data(), payload.size());
    }
    return Message(header, std::move(payload));
}

void ClientConnection::Impl::readExactly(std::uint8_t* data, std::size_t size) {
    if (!boundedReads) {
        asio::error_code error;
        asio::read(socket, asio::buffer(data, size), error);
        if (error) {
            throwReadError(error);
        }
        return;
    }
    // The socket stays blocking: it is read only once poll says that bytes
    // (or the end) are there, so no read waits past the limits.
    std::size_t done = 0;
    while (done < size) {
        std::error_code error = waitReady(socket.native_handle(), POLLIN, limits, handshakeDeadline);
        if (error == std::errc::timed_out && Clock::now() >= handshakeDeadline) {
            throw std::system_error(error, "handshake: not complete after " +
                                               secondsText(limits.handshakeTimeout) + " s");
        }
        if (!error) {
            done += socket.read_some(asio::buffer(data + done, size - done), error);
        }
        if (error && error != asio::error::would_block && error != asio::error::try_again) {
            throwReadError(error);
        }
    }
}

void ClientConnection::Impl::send(const Message& message) {
    std::vector<std::uint8_t> frame = encodeFrame(message);
    if (!running) {
        throw std::system_error(lossCode(), "write");
    }
    switch (writer.enqueue(std::move(frame))) {
    case FrameWriter::Queued::Yes:
        return;
    case FrameWriter::Queued::Full:
        loseConnection(std::make_error_code(std::errc::no_buffer_space),
                       "send queue full: the server is not reading", true);
        break;
    case FrameWriter::Queued::Ended:
        break;
    }
    throw std::system_error(lossCode(), "write");
}

void ClientConnection::Impl::startWriter() {
    writer.start(socket.native_handle(),
                 [this](std::error_code error) { loseConnection(error, lossText(error, "write"), true); });
}

std::error_code ClientConnection::Impl::lossCode() const {
    std::lock_guard lock(stateMutex);
    return lost ? lostCode : std::make_error_code(std::errc::not_connected);
}

// The first loss is the one reported. A loss on the writing side shuts the
// socket down, which also ends the reader; the writer's stop ends the writer.
void ClientConnection::Impl::loseConnection(std::error_code code, const std::string& reason, bool shutDown) {
    {
        std::lock_guard lock(stateMutex);
        if (closing || lost) {
            return;
        }
        lost = true;
        lostCode = code;
        lossReason = reason;
        running = false;
    }
    wakeGridItemWaiter();
    if (shutDown) {
        writer.requestStop();
        // ::shutdown alone: the socket object itself belongs to connect() and close().
        ::shutdown(socket.native_handle(), SHUT_RDWR);
    }
}

void ClientConnection::Impl::connectSocket(const std::string& host, std::uint16_t port, int retryCount,
                                           int retryDelayMs) {
    asio::ip::tcp::resolver resolver(ioContext);
    const asio::ip::tcp::resolver::results_type endpoints = resolver.resolve(host, std::to_string(port));

    const int attempts = retryCount > 1 ? retryCount : 1;
    asio::error_code lastError = asio::error::not_found;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (socket.is_open()) {
            socket.close();
        }
        for (const auto& entry : endpoints) {
            asio::error_code ignored;
            socket.close(ignored);
            asio::error_code error;
            socket.open(entry.endpoint().protocol(), error);
            if (!error) {
                error = connectOnce(entry.endpoint());
            }
            if (!error) {
                return;
            }
            if (error == std::errc::operation_canceled) {
                throw std::system_error(error, "connect");
            }
            lastError = error;
        }
        if (retryDelayMs > 0) {
            pause(retryDelayMs, limits);
        }
    }
    throw std::system_error(lastError);
}

std::error_code ClientConnection::Impl::connectOnce(const asio::ip::tcp::endpoint& endpoint) {
    asio::error_code error;
    if (!isBounded()) {
        socket.connect(endpoint, error);
        return error;
    }
    // asio's blocking connect waits without end, so the attempt is made
    // non-blocking and its completion awaited here.
    socket.native_non_blocking(true, error);
    if (error) {
        return error;
    }
    const int fd = socket.native_handle();
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            return {errno, std::system_category()};
        }
        error = waitReady(fd, POLLOUT, limits);
        if (error) {
            return error;
        }
        int socketError = 0;
        socklen_t length = sizeof socketError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0) {
            return {errno, std::system_category()};
        }
        if (socketError != 0) {
            return {socketError, std::system_category()};
        }
    }
    socket.native_non_blocking(false, error);
    return error;
}

void ClientConnection::Impl::sendHello() {
    // The first frame of a writer that has just started: always taken.
    writer.enqueue(encodeFrame(encodeHello({ProtocolVersion, clientName, profile})));
}

void ClientConnection::Impl::readHelloReply() {
    const HelloReply reply = decodeHelloReply(readMessage());
    serverProtocolVersion = reply.protocolVersion;
    serverName = reply.serverName;
    if (serverProtocolVersion != ProtocolVersion) {
        throw std::runtime_error("Server protocol version does not match client protocol version");
    }
}

void ClientConnection::Impl::readWorldInfo() {
    worldInfo = decodeWorldInfo(readMessage());
    // A world the client cannot hold ends the start before any of it comes.
    grid = checkedServerGrid(worldInfo);
}

void ClientConnection::Impl::readPlayerSpawn() {
    playerSpawn = decodePlayerSpawn(readMessage());
}

void ClientConnection::Impl::readInitialState() {
    initialSnapshots.clear();
    initialSnapshotCount = 0;
    initialBlockCount = 0;
    // Bounded, so that a broken or hostile server cannot fill the memory:
    // grid items by the budget, each at most once, everything else by bytes
    // and the other players by the number the game keeps.
    heldGridItems.clear();
    heldGridItemsBytes = 0;
    std::size_t extraBytes = 0;
    std::size_t otherPlayers = 0;
    const auto queue = [&](auto& target, auto&& record, const Message& message) {
        const std::size_t cost = sizeof(record) + message.payload.size();
        if (extraBytes + cost > initialStateExtraLimit) {
            throw ProtocolError("Server sent more than " + std::to_string(initialStateExtraLimit >> 20) +
                                " MiB besides grid items in its initial state");
        }
        extraBytes += cost;
        // Never past its own bound: that is far above this one.
        target.push(std::move(record), message.payload.size(), receiveQueueLimit);
    };
    for (;;) {
        const Message message = readMessage();
        switch (static_cast<MessageType>(message.type)) {
        case MessageType::InitialStateComplete:
            decodeInitialStateComplete(message);
            return;
        case MessageType::PlayerJoined: {
            PlayerJoined joined = decodePlayerJoined(message);
            if (joined.playerId != playerSpawn.playerId && ++otherPlayers > maxRemotePlayers) {
                throw ProtocolError("Server sent more than " + std::to_string(maxRemotePlayers) +
                                    " other players in its initial state");
            }
            queue(joinedPlayers, std::move(joined), message);
            break;
        }
        case MessageType::WeatherUpdate:
            queue(weatherUpdates, decodeWeatherUpdate(message), message);
            break;
        case MessageType::TimeUpdate:
            queue(timeUpdates, decodeTimeUpdate(message), message);
            break;
        case MessageType::SurvivalStatus:
            queue(survivalStatuses, decodeSurvivalStatus(message), message);
            break;
        default: {
            GridItemSnapshot snapshot = decodeGridItemSnapshot(message);
            checkServerSnapshot(grid, snapshot);
            const GridItemPos pos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
            if (heldGridItems.contains(pos)) {
                std::ostringstream reason;
                reason << "Server sent grid item " << pos << " twice in its initial state";
                throw ProtocolError(reason.str());
            }
            if (!holdGridItem(snapshot)) {
                throw ProtocolError(gridItemBudgetText(receiveLimits.gridItemBudget));
            }
            ++initialSnapshotCount;
            initialBlockCount += countBlocks(snapshot);
            initialSnapshots.push_back(std::move(snapshot));
            break;
        }
        }
    }
}

void ClientConnection::Impl::startReadLoop() {
    {
        // The writer may have lost the connection during the handshake.
        std::lock_guard lock(stateMutex);
        if (lost) {
            throw std::system_error(lostCode, "write");
        }
        running = true;
    }
    try {
        readThread = std::thread([this] { readLoop(); });
    } catch (...) {
        running = false;
        throw;
    }
}

void ClientConnection::Impl::readLoop() {
    try {
        while (running) {
            queueMessage(readMessage());
        }
    } catch (const std::exception& e) {
        loseConnection(std::make_error_code(std::errc::not_connected), e.what(), false);
    } catch (...) {
        loseConnection(std::make_error_code(std::errc::not_connected), "Unknown error", false);
    }
}

bool ClientConnection::Impl::holdGridItem(const GridItemSnapshot& snapshot) {
    const GridItemPos pos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
    if (heldGridItems.contains(pos)) {
        return true;
    }
    const std::size_t cost = heldGridItemBytes(snapshot);
    if (heldGridItemsBytes + cost > receiveLimits.gridItemBudget) {
        return false;
    }
    heldGridItemsBytes += cost;
    heldGridItems.insert(pos);
    return true;
}

// Waits while the snapshot would take the queue past its bound (an empty
// queue takes any); false, keeping nothing, when the connection stops meanwhile.
bool ClientConnection::Impl::queueGridItemSnapshot(GridItemSnapshot&& snapshot) {
    const std::size_t cost = heldGridItemBytes(snapshot);
    const GridItemPos pos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
    std::unique_lock lock(gridItemSnapshotsMutex);
    auto slot = gridItemSnapshotSlots.end();
    std::size_t replaced = 0;
    gridItemSpace.wait(lock, [&] {
        if (!running) {
            return true;
        }
        slot = gridItemSnapshotSlots.find(pos);
        replaced =
            slot == gridItemSnapshotSlots.end() ? 0 : heldGridItemBytes(gridItemSnapshots[slot->second]);
        return gridItemSnapshotBytes == replaced ||
               gridItemSnapshotBytes - replaced + cost <= receiveLimits.gridItemQueueBytes;
    });
    if (!running) {
        return false;
    }
    gridItemSnapshotBytes = gridItemSnapshotBytes - replaced + cost;
    if (slot == gridItemSnapshotSlots.end()) {
        gridItemSnapshotSlots.emplace(pos, gridItemSnapshots.size());
        gridItemSnapshots.push_back(std::move(snapshot));
    } else {
        gridItemSnapshots[slot->second] = std::move(snapshot);
    }
    return true;
}

// Throws, ending the reader, when the record's queue is full.
void ClientConnection::Impl::queueMessage(const Message& message) {
    const std::size_t payload = message.payload.size();
    const auto full = [](const char* what) {
        throw std::runtime_error(std::string("receive queue full: too many ") + what + " from the server");
    };
    const auto pushOrThrow = [&](auto& queue, auto&& record, std::size_t payloadSize, const char* what) {
        if (!queue.push(std::move(record), payloadSize, receiveQueueLimit)) {
            full(what);
        }
    };
    switch (static_cast<MessageType>(message.type)) {
    case MessageType::ObjectUpdate:
        pushOrThrow(objectUpdates, decodeObjectUpdate(message), payload, "object updates");
        break;
    case MessageType::GridItemSnapshot: {
        GridItemSnapshot snapshot = decodeGridItemSnapshot(message);
        if (!holdGridItem(snapshot)) {
            throw std::runtime_error(gridItemBudgetText(receiveLimits.gridItemBudget));
        }
        if (!queueGridItemSnapshot(std::move(snapshot))) {
            throw std::runtime_error("the connection was closed"); // an echo of the stop: not kept
        }
        break;
    }
    case MessageType::BlockUpdate:
        pushOrThrow(blockUpdates, decodeBlockUpdate(message), payload, "block updates");
        break;
    case MessageType::ChatMessage:
        pushOrThrow(chatMessages, decodeChatMessage(message), payload, "chat messages");
        break;
    case MessageType::PlayerJoined:
        pushOrThrow(joinedPlayers, decodePlayerJoined(message), payload, "joining players");
        break;
    case MessageType::PlayerLeft:
        pushOrThrow(leftPlayers, decodePlayerLeft(message), payload, "leaving players");
        break;
    case MessageType::WeatherUpdate:
        pushOrThrow(weatherUpdates, decodeWeatherUpdate(message), payload, "weather updates");
        break;
    case MessageType::TimeUpdate:
        pushOrThrow(timeUpdates, decodeTimeUpdate(message), payload, "time updates");
        break;
    case MessageType::CommandResult:
        pushOrThrow(commandResults, decodeCommandResult(message), payload, "command results");
        break;
    case MessageType::RefillResult:
        pushOrThrow(refillResults, decodeRefillResult(message), payload, "refill results");
        break;
    case MessageType::SurvivalStatus:
        pushOrThrow(survivalStatuses, decodeSurvivalStatus(message), payload, "survival statuses");
        break;
    default:
        // Everything else (a server's Disconnect included) is not for the client.
        break;
    }
}

void ClientConnection::Impl::close() {
    {
        std::lock_guard lock(stateMutex);
        closing = true;
    }
    running = false;
    wakeGridItemWaiter();
    const bool wasOpen = socket.is_open();
    // The Disconnect goes out unless the frames ahead of it take too long;
    // the writer is joined either way.
    writer.close(encodeFrame(encodeDisconnect()));
    if (wasOpen) {
        asio::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    // The shutdown wakes a reader blocked in a read. Join before closing, so
    // the descriptor is never released (and perhaps reused) under a running
    // read or write.
    if (readThread.joinable()) {
        readThread.join();
    }
    if (wasOpen) {
        asio::error_code ignored;
        socket.close(ignored);
    }
}

void ClientConnection::Impl::wakeGridItemWaiter() {
    // Through the mutex, so that a reader between its test of `running` and
    // its wait cannot miss the wake-up.
    { std::lock_guard lock(gridItemSnapshotsMutex); }
    gridItemSpace.notify_all();
}

ClientConnection::ClientConnection(const std::string& clientName, const PlayerProfile& profile,
                                   const ReceiveLimits& receiveLimits)
    : m_impl(std::make_unique<Impl>(clientName, profile, receiveLimits)) {}

ClientConnection::~ClientConnection() {
    close();
}

void ClientConnection::connect(const std::string& host, std::uint16_t port, int retryCount, int retryDelayMs,
                               const ConnectLimits& limits) {
    m_impl->limits = limits;
    m_impl->boundedReads = m_impl->isBounded();
    m_impl->connectSocket(host, port, retryCount, retryDelayMs);
    if (limits.handshakeTimeout > std::chrono::milliseconds::zero()) {
        m_impl->handshakeDeadline = Clock::now() + limits.handshakeTimeout;
    }
    m_impl->startWriter();
    m_impl->sendHello();
    m_impl->readHelloReply();
    m_impl->readWorldInfo();
    m_impl->readPlayerSpawn();
    m_impl->readInitialState();
    // The reader waits as long as the server stays silent.
    m_impl->boundedReads = false;
    m_impl->handshakeDeadline = noDeadline;
    m_impl->limits = {};
    m_impl->startReadLoop();
}

const std::string& ClientConnection::serverName() const {
    return m_impl->serverName;
}
std::int32_t ClientConnection::serverProtocolVersion() const {
    return m_impl->serverProtocolVersion;
}
const WorldInfo& ClientConnection::worldInfo() const {
    return m_impl->worldInfo;
}
const PlayerSpawn& ClientConnection::playerSpawn() const {
    return m_impl->playerSpawn;
}
const std::vector<GridItemSnapshot>& ClientConnection::initialSnapshots() const {
    return m_impl->initialSnapshots;
}
std::vector<GridItemSnapshot> ClientConnection::takeInitialSnapshots() {
    return std::exchange(m_impl->initialSnapshots, {});
}
std::int32_t ClientConnection::initialSnapshotCount() const {
    return m_impl->initialSnapshotCount;
}
std::int64_t ClientConnection::initialBlockCount() const {
    return m_impl->initialBlockCount;
}

bool ClientConnection::isRunning() const {
    return m_impl->running;
}

std::string ClientConnection::lossReason() const {
    std::lock_guard lock(m_impl->stateMutex);
    return m_impl->lossReason;
}

std::vector<ObjectUpdate> ClientConnection::takeObjectUpdates() {
    return m_impl->objectUpdates.take();
}
std::vector<GridItemSnapshot> ClientConnection::takeGridItemSnapshots() {
    std::vector<GridItemSnapshot> taken;
    {
        std::lock_guard lock(m_impl->gridItemSnapshotsMutex);
        m_impl->gridItemSnapshotSlots.clear();
        m_impl->gridItemSnapshotBytes = 0;
        taken = std::exchange(m_impl->gridItemSnapshots, {});
    }
    m_impl->gridItemSpace.notify_all();
    return taken;
}
std::vector<BlockUpdate> ClientConnection::takeBlockUpdates() {
    return m_impl->blockUpdates.take();
}
std::vector<ChatMessage> ClientConnection::takeChatMessages() {
    return m_impl->chatMessages.take();
}
std::vector<PlayerJoined> ClientConnection::takeJoinedPlayers() {
    return m_impl->joinedPlayers.take();
}
std::vector<std::uint32_t> ClientConnection::takeLeftPlayers() {
    return m_impl->leftPlayers.take();
}
std::vector<WeatherUpdate> ClientConnection::takeWeatherUpdates() {
    return m_impl->weatherUpdates.take();
}
std::vector<TimeUpdate> ClientConnection::takeTimeUpdates() {
    return m_impl->timeUpdates.take();
}
std::vector<CommandResult> ClientConnection::takeCommandResults() {
    return m_impl->commandResults.take();
}
std::vector<RefillResult> ClientConnection::takeRefillResults() {
    return m_impl->refillResults.take();
}
std::vector<SurvivalStatus> ClientConnection::takeSurvivalStatuses() {
    return m_impl->survivalStatuses.take();
}

void ClientConnection::send(const Message& message) {
    m_impl->send(message);
}

void ClientConnection::sendInput(const InputCommand& input) {
    m_impl->send(encodeInputCommand(input));
}

void ClientConnection::sendBlockUpdate(const BlockUpdate& update) {
    m_impl->send(encodeBlockUpdate(update));
}

void ClientConnection::sendChat(const std::string& text) {
    checkText(text, MaxChatLength, "Chat text is empty", "Chat text exceeds maximum length");
    m_impl->send(encodeChatRequest(text));
}

std::uint64_t ClientConnection::sendCommand(const std::string& text) {
    checkText(text, MaxCommandLength, "Command text is empty", "Command text exceeds maximum length");
    const std::uint64_t requestId = m_impl->nextCommandRequestId.fetch_add(1);
    m_impl->send(encodeCommandRequest({requestId, text}));
    return requestId;
}

std::uint64_t ClientConnection::sendRefill() {
    const std::uint64_t requestId = m_impl->nextRefillRequestId.fetch_add(1);
    m_impl->send(encodeRefillRequest(requestId));
    return requestId;
}

void ClientConnection::close() {
    m_impl->close();
}

} // namespace Mossgrid::Net
