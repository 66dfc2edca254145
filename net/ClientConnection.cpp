#include "net/ClientConnection.h"

#include "core/GridItemPos.h"

#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Mossgrid::Net {

namespace {

template <typename T> void append(std::mutex& mutex, std::vector<T>& queue, T&& record) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(record));
}

template <typename T> std::vector<T> takeAll(std::mutex& mutex, std::vector<T>& queue) {
    std::lock_guard lock(mutex);
    std::vector<T> taken;
    taken.swap(queue);
    return taken;
}

void checkText(const std::string& text, std::size_t maxLength, const char* empty, const char* tooLong) {
    if (text.empty()) {
        throw std::invalid_argument(empty);
    }
    if (text.size() > maxLength) {
        throw std::invalid_argument(tooLong);
    }
}

// How often a bounded wait looks at the cancel flag (and the writer at its stop).
constexpr std::chrono::milliseconds cancelCheckInterval{50};
// How long close() lets the frames ahead of its Disconnect go out; with the
// writer's stop and the joins after it, close() stays within about 2 s.
constexpr std::chrono::milliseconds closeFlushTimeout{1000};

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

// Writes all of `data`, never waiting in the kernel for longer than a slice,
// so that `stop` ends the write soon. Returns the socket's error, or
// operation_canceled once stop is set.
std::error_code writeAll(int fd, const std::vector<std::uint8_t>& data, const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (stop) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        const ssize_t written =
            ::send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return {errno, std::system_category()};
        }
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, static_cast<int>(cancelCheckInterval.count())) < 0 && errno != EINTR) {
            return {errno, std::system_category()};
        }
    }
    return {};
}

// How many grid items the world information announces (width x height x
// width), 0 for a size of 0 or below.
std::int64_t announcedGridItems(const WorldInfo& info) {
    if (info.gridWidth <= 0 || info.gridHeight <= 0) {
        return 0;
    }
    const std::int64_t layer = std::int64_t{info.gridWidth} * info.gridWidth;
    if (layer > std::numeric_limits<std::int64_t>::max() / info.gridHeight) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return layer * info.gridHeight;
}

std::string secondsText(std::chrono::milliseconds duration) {
    std::ostringstream text;
    text << std::chrono::duration<double>(duration).count();
    return text.str();
}

std::int32_t countBlocks(const GridItemSnapshot& snapshot) {
    std::int32_t count = 0;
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
    std::vector<GridItemSnapshot> initialSnapshots;
    std::int32_t initialSnapshotCount = 0;
    std::int32_t initialBlockCount = 0;
    std::atomic<bool> running{false};
    std::thread readThread;

    // The outgoing frames, written in order by the writer thread. queuedBytes
    // counts the frame being written too.
    std::mutex sendMutex;
    std::condition_variable sendWake;    // the writer: a frame or the stop
    std::condition_variable sendDrained; // close(): all written, or the writer ended
    std::deque<std::vector<std::uint8_t>> outgoing;
    std::size_t queuedBytes = 0;
    bool writerEnded = false;
    std::atomic<bool> stopWriting{false};
    std::thread writeThread;

    std::mutex objectUpdatesMutex;
    std::vector<ObjectUpdate> objectUpdates;
    std::mutex gridItemSnapshotsMutex;
    std::vector<GridItemSnapshot> gridItemSnapshots;
    // Where each grid item waits in gridItemSnapshots.
    std::unordered_map<GridItemPos, std::size_t> gridItemSnapshotSlots;
    std::mutex blockUpdatesMutex;
    std::vector<BlockUpdate> blockUpdates;
    std::mutex chatMessagesMutex;
    std::vector<ChatMessage> chatMessages;
    std::mutex rosterMutex;
    std::vector<PlayerJoined> joinedPlayers;
    std::vector<std::uint32_t> leftPlayers;
    std::mutex weatherUpdatesMutex;
    std::vector<WeatherUpdate> weatherUpdates;
    std::mutex timeUpdatesMutex;
    std::vector<TimeUpdate> timeUpdates;
    std::mutex commandResultsMutex;
    std::vector<CommandResult> commandResults;
    std::mutex refillResultsMutex;
    std::vector<RefillResult> refillResults;
    std::mutex survivalStatusesMutex;
    std::vector<SurvivalStatus> survivalStatuses;

    // Why the connection was lost, for an owner that wants to show it; the
    // code is what later sends throw. Once closing, failures are only echoes
    // of the close and are not kept.
    mutable std::mutex stateMutex;
    std::string readError;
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

    Impl(const std::string& name, const PlayerProfile& playerProfile)
        : clientName(name), profile(playerProfile) {}

    Message readMessage();
    void readExactly(std::uint8_t* data, std::size_t size);
    void send(const Message& message);
    bool enqueue(std::vector<std::uint8_t> frame, bool bounded = true);
    void startWriter();
    void writeLoop(int fd);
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
    void queueGridItemSnapshot(GridItemSnapshot&& snapshot);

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
        asio::read(socket, asio::buffer(data, size));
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
            throw std::system_error(error, "read");
        }
    }
}

void ClientConnection::Impl::send(const Message& message) {
    std::vector<std::uint8_t> frame = encodeFrame(message);
    if (!running) {
        throw std::system_error(lossCode(), "write");
    }
    if (!enqueue(std::move(frame))) {
        loseConnection(std::make_error_code(std::errc::no_buffer_space),
                       "send queue full: the server is not reading", true);
        throw std::system_error(lossCode(), "write");
    }
}

// False, queueing nothing, when the writer has ended or a bounded frame would
// pass the bound.
bool ClientConnection::Impl::enqueue(std::vector<std::uint8_t> frame, bool bounded) {
    {
        std::lock_guard lock(sendMutex);
        if (writerEnded || (bounded && queuedBytes != 0 && queuedBytes + frame.size() > sendQueueLimit)) {
            return false;
        }
        queuedBytes += frame.size();
        outgoing.push_back(std::move(frame));
    }
    sendWake.notify_one();
    return true;
}

void ClientConnection::Impl::startWriter() {
    const int fd = socket.native_handle();
    writeThread = std::thread([this, fd] { writeLoop(fd); });
}

void ClientConnection::Impl::writeLoop(int fd) {
    std::unique_lock lock(sendMutex);
    std::error_code error;
    for (;;) {
        sendWake.wait(lock, [&] { return !outgoing.empty() || stopWriting; });
        if (stopWriting) {
            break;
        }
        const std::vector<std::uint8_t> frame = std::move(outgoing.front());
        outgoing.pop_front();
        lock.unlock();
        error = writeAll(fd, frame, stopWriting);
        lock.lock();
        queuedBytes -= frame.size();
        if (error) {
            break;
        }
        if (outgoing.empty()) {
            sendDrained.notify_all();
        }
    }
    writerEnded = true;
    outgoing.clear();
    queuedBytes = 0;
    lock.unlock();
    sendDrained.notify_all();
    if (error && error != std::errc::operation_canceled) {
        loseConnection(error, std::system_error(error, "write").what(), true);
    }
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
        readError = reason;
        running = false;
    }
    if (shutDown) {
        stopWriting = true;
        sendWake.notify_all();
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
    enqueue(encodeFrame(encodeHello({ProtocolVersion, clientName, profile})));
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
}

void ClientConnection::Impl::readPlayerSpawn() {
    playerSpawn = decodePlayerSpawn(readMessage());
}

void ClientConnection::Impl::readInitialState() {
    initialSnapshots.clear();
    initialSnapshotCount = 0;
    initialBlockCount = 0;
    // Bounded, so that a broken or hostile server cannot fill the memory.
    const std::int64_t announced = announcedGridItems(worldInfo);
    std::unordered_set<GridItemPos> seen;
    // No other thread uses the connection yet, so the queues need no locks.
    for (;;) {
        const Message message = readMessage();
        switch (static_cast<MessageType>(message.type)) {
        case MessageType::InitialStateComplete:
            decodeInitialStateComplete(message);
            return;
        case MessageType::PlayerJoined:
            joinedPlayers.push_back(decodePlayerJoined(message));
            break;
        case MessageType::WeatherUpdate:
            weatherUpdates.push_back(decodeWeatherUpdate(message));
            break;
        case MessageType::TimeUpdate:
            timeUpdates.push_back(decodeTimeUpdate(message));
            break;
        case MessageType::SurvivalStatus:
            survivalStatuses.push_back(decodeSurvivalStatus(message));
            break;
        default: {
            GridItemSnapshot snapshot = decodeGridItemSnapshot(message);
            const GridItemPos pos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
            if (!seen.insert(pos).second) {
                std::ostringstream reason;
                reason << "Server sent grid item " << pos << " twice in its initial state";
                throw ProtocolError(reason.str());
            }
            if (std::int64_t{initialSnapshotCount} >= announced) {
                throw ProtocolError("Server sent more grid items in its initial state than its world has (" +
                                    std::to_string(announced) + ")");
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

void ClientConnection::Impl::queueGridItemSnapshot(GridItemSnapshot&& snapshot) {
    std::lock_guard lock(gridItemSnapshotsMutex);
    const auto [slot, isNew] = gridItemSnapshotSlots.try_emplace(
        GridItemPos(snapshot.gridX, snapshot.gridY, snapshot.gridZ), gridItemSnapshots.size());
    if (isNew) {
        gridItemSnapshots.push_back(std::move(snapshot));
    } else {
        gridItemSnapshots[slot->second] = std::move(snapshot);
    }
}

void ClientConnection::Impl::queueMessage(const Message& message) {
    switch (static_cast<MessageType>(message.type)) {
    case MessageType::ObjectUpdate:
        append(objectUpdatesMutex, objectUpdates, decodeObjectUpdate(message));
        break;
    case MessageType::GridItemSnapshot:
        queueGridItemSnapshot(decodeGridItemSnapshot(message));
        break;
    case MessageType::BlockUpdate:
        append(blockUpdatesMutex, blockUpdates, decodeBlockUpdate(message));
        break;
    case MessageType::ChatMessage:
        append(chatMessagesMutex, chatMessages, decodeChatMessage(message));
        break;
    case MessageType::PlayerJoined:
        append(rosterMutex, joinedPlayers, decodePlayerJoined(message));
        break;
    case MessageType::PlayerLeft:
        append(rosterMutex, leftPlayers, decodePlayerLeft(message));
        break;
    case MessageType::WeatherUpdate:
        append(weatherUpdatesMutex, weatherUpdates, decodeWeatherUpdate(message));
        break;
    case MessageType::TimeUpdate:
        append(timeUpdatesMutex, timeUpdates, decodeTimeUpdate(message));
        break;
    case MessageType::CommandResult:
        append(commandResultsMutex, commandResults, decodeCommandResult(message));
        break;
    case MessageType::RefillResult:
        append(refillResultsMutex, refillResults, decodeRefillResult(message));
        break;
    case MessageType::SurvivalStatus:
        append(survivalStatusesMutex, survivalStatuses, decodeSurvivalStatus(message));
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
    const bool wasOpen = socket.is_open();
    if (writeThread.joinable()) {
        // A few bytes past the bound do no harm here; the wait for them is bounded.
        if (enqueue(encodeFrame(encodeDisconnect()), false)) {
            std::unique_lock lock(sendMutex);
            sendDrained.wait_for(lock, closeFlushTimeout, [&] { return writerEnded || queuedBytes == 0; });
        }
        stopWriting = true;
        sendWake.notify_all();
    }
    if (wasOpen) {
        asio::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    // The shutdown wakes a reader blocked in a read; the writer waits no longer
    // than a slice. Join before closing, so the descriptor is never released
    // (and perhaps reused) under a running read or write.
    if (writeThread.joinable()) {
        writeThread.join();
    }
    if (readThread.joinable()) {
        readThread.join();
    }
    if (wasOpen) {
        asio::error_code ignored;
        socket.close(ignored);
    }
}

ClientConnection::ClientConnection(const std::string& clientName, const PlayerProfile& profile)
    : m_impl(std::make_unique<Impl>(clientName, profile)) {}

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
std::int32_t ClientConnection::initialSnapshotCount() const {
    return m_impl->initialSnapshotCount;
}
std::int32_t ClientConnection::initialBlockCount() const {
    return m_impl->initialBlockCount;
}

bool ClientConnection::isRunning() const {
    return m_impl->running;
}

std::string ClientConnection::readError() const {
    std::lock_guard lock(m_impl->stateMutex);
    return m_impl->readError;
}

std::vector<ObjectUpdate> ClientConnection::takeObjectUpdates() {
    return takeAll(m_impl->objectUpdatesMutex, m_impl->objectUpdates);
}
std::vector<GridItemSnapshot> ClientConnection::takeGridItemSnapshots() {
    std::lock_guard lock(m_impl->gridItemSnapshotsMutex);
    m_impl->gridItemSnapshotSlots.clear();
    return std::exchange(m_impl->gridItemSnapshots, {});
}
std::vector<BlockUpdate> ClientConnection::takeBlockUpdates() {
    return takeAll(m_impl->blockUpdatesMutex, m_impl->blockUpdates);
}
std::vector<ChatMessage> ClientConnection::takeChatMessages() {
    return takeAll(m_impl->chatMessagesMutex, m_impl->chatMessages);
}
std::vector<PlayerJoined> ClientConnection::takeJoinedPlayers() {
    return takeAll(m_impl->rosterMutex, m_impl->joinedPlayers);
}
std::vector<std::uint32_t> ClientConnection::takeLeftPlayers() {
    return takeAll(m_impl->rosterMutex, m_impl->leftPlayers);
}
std::vector<WeatherUpdate> ClientConnection::takeWeatherUpdates() {
    return takeAll(m_impl->weatherUpdatesMutex, m_impl->weatherUpdates);
}
std::vector<TimeUpdate> ClientConnection::takeTimeUpdates() {
    return takeAll(m_impl->timeUpdatesMutex, m_impl->timeUpdates);
}
std::vector<CommandResult> ClientConnection::takeCommandResults() {
    return takeAll(m_impl->commandResultsMutex, m_impl->commandResults);
}
std::vector<RefillResult> ClientConnection::takeRefillResults() {
    return takeAll(m_impl->refillResultsMutex, m_impl->refillResults);
}
std::vector<SurvivalStatus> ClientConnection::takeSurvivalStatuses() {
    return takeAll(m_impl->survivalStatusesMutex, m_impl->survivalStatuses);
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
