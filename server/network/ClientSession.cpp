#include "server/network/ClientSession.h"

#include "server/host/AdminCommand.h"
#include "server/simulation/HydrationRefill.h"

#include "util/SteadyClock.h"
#include "util/Utf8.h"

#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace Mossgrid::Server {

namespace {

using Vennick::steadyNanoseconds;

constexpr std::int64_t RefillIntervalNs = 250'000'000;

std::string endpointText(const asio::ip::tcp::endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    const std::string port = std::to_string(endpoint.port());
    if (address.is_v6()) {
        return "[" + address.to_string() + "]:" + port;
    }
    return address.to_string() + ":" + port;
}

} // namespace

ClientSession::ClientSession(WorldHost* host, asio::ip::tcp::socket acceptedSocket,
                             std::chrono::milliseconds helloTimeoutAfter,
                             std::shared_ptr<GridItemFrames> frames, std::size_t maxQueued)
    : worldHost(host), gridItemFrames(std::move(frames)), socket(std::move(acceptedSocket)),
      helloTimeout(helloTimeoutAfter), maxQueuedBytes(maxQueued), helloTimer(socket.get_executor()) {}

ClientSession::~ClientSession() {
    // Never calls the world host: the event loop may outlive it.
    std::error_code ignored;
    socket.close(ignored);
}

std::string ClientSession::consoleText(const std::string& text) {
    const std::size_t length = Vennick::utf8PrefixLength(text, MaxConsoleTextBytes);
    const bool cut = length < text.size();
    std::string out;
    out.reserve(length + 8);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    if (cut) {
        out += "...";
    }
    return out;
}

void ClientSession::start() {
    std::error_code error;
    const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error) {
        // The peer is already gone: nothing to serve.
        closeIfOpen();
        return;
    }
    peer = endpointText(endpoint);
    peerAddress = endpoint.address();
    std::cout << "client connected: " << peer << std::endl;
    readHeader();
    // A connection that never says hello would hold its file handle for good.
    helloTimer.expires_after(helloTimeout);
    helloTimer.async_wait([weak = weak_from_this()](const std::error_code& error) {
        const std::shared_ptr<ClientSession> self = weak.lock();
        if (error || !self || self->closed || self->playerId != 0) {
            return;
        }
        std::cerr << "client " << self->peer << " sent no hello in time, closing the connection" << std::endl;
        self->closeIfOpen();
    });
}

// ---- reading

void ClientSession::failProtocol(const std::exception& error) {
    std::cerr << "protocol error: " << error.what() << std::endl;
    closeIfOpen();
}

void ClientSession::readHeader() {
    asio::async_read(socket, asio::buffer(headerBuffer),
                     [self = shared_from_this()](const std::error_code& error, std::size_t) {
                         self->onHeaderRead(error);
                     });
}

void ClientSession::onHeaderRead(const std::error_code& error) {
    // A read that completed before a close is not acted on after it: the
    // close has already let the player go.
    if (error || closed) {
        closeIfOpen();
        return;
    }
    try {
        readPayload(Net::MessageHeader::fromNetwork(headerBuffer));
    } catch (const std::exception& e) {
        failProtocol(e);
    }
}

void ClientSession::readPayload(Net::MessageHeader header) {
    payload.clear();
    payload.shrink_to_fit();
    readPayloadChunk(header);
}

void ClientSession::readPayloadChunk(Net::MessageHeader header) {
    const std::size_t have = payload.size();
    if (have == header.payloadLength) {
        onPayloadRead({}, header);
        return;
    }
    // The buffer grows only as far as the next chunk, so a header that
    // announces a large payload costs nothing until its bytes arrive.
    const std::size_t chunk = std::min<std::size_t>(header.payloadLength - have, PayloadChunkBytes);
    payload.resize(have + chunk);
    asio::async_read(socket, asio::buffer(payload.data() + have, chunk),
                     [self = shared_from_this(), header](const std::error_code& error, std::size_t) {
                         if (error || self->closed) {
                             self->onPayloadRead(error, header);
                             return;
                         }
                         try {
                             self->readPayloadChunk(header);
                         } catch (const std::exception& e) {
                             self->failProtocol(e);
                         }
                     });
}

void ClientSession::onPayloadRead(const std::error_code& error, Net::MessageHeader header) {
    // A message that arrived before a close must not bind a player to the
    // closed session: nobody would ever remove it.
    if (error || closed) {
        closeIfOpen();
        return;
    }
    try {
        const Net::Message message(header, std::move(payload));
        payload = {};
        handleMessage(message);
        readHeader();
    } catch (const std::exception& e) {
        failProtocol(e);
    }
}

// ---- writing

void ClientSession::send(const Net::Message& message) {
    if (closed || sendingEnded || !socket.is_open()) {
        return;
    }
    deliver(encodeSharedFrame(message));
}

void ClientSession::sendFrame(const SharedFrame& frame) {
    if (closed || sendingEnded || !socket.is_open()) {
        return;
    }
    deliver(frame);
}

void ClientSession::deliver(SharedFrame frame) {
    if (!initialPending) {
        enqueueFrame(std::move(frame));
        return;
    }
    heldBackBytes += frame->size();
    heldBack.push_back(std::move(frame));
    dropIfNotReading();
}

bool ClientSession::dropIfNotReading() {
    if (queuedBytes() <= maxQueuedBytes) {
        return false;
    }
    std::cerr << "client " << peer << " is not reading: " << queuedBytes()
              << " bytes waiting to be sent, closing the connection" << std::endl;
    closeIfOpen();
    return true;
}

void ClientSession::enqueueFrame(SharedFrame frame) {
    if (closed || sendingEnded) {
        return;
    }
    writeQueueBytes += frame->size();
    writeQueue.push_back(std::move(frame));
    if (dropIfNotReading() || writing) {
        return;
    }
    // Started once the running handler is done, so that what one tick (or
    // the hello sequence) queues leaves in one write, not a first small
    // frame alone and the rest after it.
    writing = true;
    asio::post(socket.get_executor(), [self = shared_from_this()] {
        if (!self->closed && self->socket.is_open() && !self->writeQueue.empty()) {
            self->doWrite();
        } else {
            self->writing = false;
        }
    });
}

void ClientSession::doWrite() {
    // One write in flight, but it takes every frame waiting (up to a bound):
    // a tick queues one small frame per moving object, and a system call for
    // each would cost more than the bytes.
    writeFrameCount = 0;
    std::size_t bytes = 0;
    std::size_t smallBytes = 0;
    for (const SharedFrame& frame : writeQueue) {
        if (writeFrameCount > 0 && (writeFrameCount >= MaxFramesPerWrite || bytes >= MaxBytesPerWrite)) {
            break;
        }
        ++writeFrameCount;
        bytes += frame->size();
        if (frame->size() <= CopiedFrameBytes) {
            smallBytes += frame->size();
        }
    }
    // Runs of small frames are copied together, so that a write needs few
    // buffers (a system call takes at most 64). Reserved whole first: the
    // buffers point into it.
    copiedFrames.clear();
    copiedFrames.reserve(smallBytes);
    writeBuffers.clear();
    std::size_t runStart = 0;
    bool inRun = false;
    const auto endRun = [&] {
        if (inRun) {
            writeBuffers.emplace_back(copiedFrames.data() + runStart, copiedFrames.size() - runStart);
            inRun = false;
        }
    };
    for (std::size_t i = 0; i < writeFrameCount; ++i) {
        const std::vector<std::uint8_t>& frame = *writeQueue[i];
        if (frame.size() <= CopiedFrameBytes) {
            if (!inRun) {
                runStart = copiedFrames.size();
                inRun = true;
            }
            copiedFrames.insert(copiedFrames.end(), frame.begin(), frame.end());
        } else {
            endRun();
            writeBuffers.emplace_back(frame.data(), frame.size());
        }
    }
    endRun();
    asio::async_write(
        socket, writeBuffers,
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->onWrite(error); });
}

void ClientSession::onWrite(const std::error_code& error) {
    if (sendingEnded) {
        writing = false;
        return; // the write cut short by endSending; the socket stays for closeAfterPeer
    }
    if (error) {
        writing = false;
        closeIfOpen();
        return;
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < writeFrameCount; ++i) {
        written += writeQueue.front()->size();
        writeQueue.pop_front();
    }
    writeFrameCount = 0;
    writeBuffers.clear();
    writeQueueBytes -= written;
    if (!unsentView.empty() && !closed && writeQueueBytes < ViewLowWaterBytes) {
        try {
            sendUnsentView();
        } catch (const std::exception& e) {
            failProtocol(e);
        }
    }
    if (!writeQueue.empty() && !closed) {
        doWrite();
    } else {
        writing = false;
    }
}

// ---- closing

void ClientSession::close() {
    closed = true;
    heldBack.clear();
    heldBackBytes = 0;
    unsentView.clear();
    unsentViewSet.clear();
    initialPending = false;
    if (playerId != 0) {
        const std::uint32_t id = playerId;
        playerId = 0;
        worldHost->removePlayer(id);
    }
    helloTimer.cancel();
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void ClientSession::closeIfOpen() {
    if (!closed) {
        close();
    }
}

void ClientSession::endSending() {
    if (closed || sendingEnded) {
        return;
    }
    sendingEnded = true;
    heldBack.clear();
    heldBackBytes = 0;
    unsentView.clear();
    unsentViewSet.clear();
    initialPending = false;
    helloTimer.cancel();
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void ClientSession::closeAfterPeer(std::chrono::steady_clock::time_point deadline) {
    closed = true;
    const int fd = socket.native_handle();
    std::array<char, 64 * 1024> sink{};
    // The deadline is looked at on every turn: a peer that always has more
    // to send must not hold the stop past it.
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            break;
        }
        const ssize_t got = ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == EINTR)) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break; // the peer's end, or a connection that is gone anyway
        }
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(left.count()));
    }
    std::error_code ignored;
    socket.close(ignored);
}

// ---- dispatch

void ClientSession::handleMessage(const Net::Message& message) {
    using Net::MessageType;
    switch (static_cast<MessageType>(message.type)) {
    case MessageType::Hello:
        handleHello(message);
        return;
    case MessageType::InputCommand: {
        const Net::InputCommand input = Net::decodeInputCommand(message);
        if (playerId != 0 && input.playerId == playerId) {
            worldHost->applyInputCommand(input);
        } else {
            std::cerr << "ignoring input for wrong player id: " << input.playerId
                      << ", session player id=" << playerId << std::endl;
        }
        return;
    }
    case MessageType::BlockUpdate: {
        const Net::BlockUpdate update = Net::decodeBlockUpdate(message);
        if (playerId != 0) {
            worldHost->applyBlockUpdate(update);
        }
        return;
    }
    case MessageType::Disconnect:
        closeIfOpen();
        return;
    case MessageType::ChatRequest:
        if (playerId != 0 && chatRate.allow(steadyNanoseconds())) {
            worldHost->addChatMessage(playerId, Net::decodeChatRequest(message));
        }
        return;
    case MessageType::CommandRequest:
        handleCommand(message);
        return;
    case MessageType::RefillRequest:
        handleRefill(message);
        return;
    default:
        std::cerr << "unexpected message type: " << message.type << std::endl;
        return;
    }
}

void ClientSession::handleHello(const Net::Message& message) {
    const Net::Hello hello = Net::decodeHello(message);
    std::cout << "hello from " << consoleText(hello.clientName)
              << ", protocol=" << static_cast<std::uint32_t>(hello.protocolVersion) << std::endl;
    if (hello.protocolVersion != Net::ProtocolVersion) {
        throw std::runtime_error("Client protocol version does not match server protocol version");
    }
    // A second hello would bind a second player and leave the first one in
    // the world.
    if (playerId != 0) {
        throw std::runtime_error("Hello received on a session that already has a player");
    }

    const Net::PlayerSpawn spawn = worldHost->createPlayerForSession(hello.profile);
    playerId = spawn.playerId;
    helloTimer.cancel();

    send(Net::encodeHelloReply(Net::HelloReply{Net::ProtocolVersion, "mossgrid-server"}));
    send(Net::encodeWorldInfo(worldHost->createWorldInfo()));
    send(Net::encodePlayerSpawn(spawn));
    for (Net::PlayerJoined joined : worldHost->createPlayerList()) {
        // A uuid is its player's credential: only that player sees it.
        if (joined.playerId != playerId) {
            joined.profile.uuid.clear();
        }
        send(Net::encodePlayerJoined(joined));
    }
    send(Net::encodeWeatherUpdate(worldHost->createWeatherUpdate()));
    send(Net::encodeTimeUpdate(worldHost->createTimeUpdate()));
    sendSurvivalStatus();
    // The grid items in view may come to tens of megabytes: they are made and
    // queued a window at a time as the client reads them, not all at once.
    for (const GridItemTriple& position : worldHost->createInitialSnapshotPositions(playerId)) {
        if (unsentViewSet.insert(position).second) {
            unsentView.push_back(position);
        }
    }
    snapshotCenter = worldHost->playerSnapshotCenter(playerId);
    welcomed = true;
    initialPending = true;
    sendUnsentView();
}

void ClientSession::sendUnsentView() {
    std::vector<GridItemTriple> batch;
    while (!closed && !sendingEnded && !unsentView.empty() && writeQueueBytes < ViewWindowBytes) {
        // No more grid items than the window has room for (the last one
        // sent tells their size; the first goes alone), so that a world of
        // large grid items passes the window by one at most.
        std::size_t count = 1;
        if (lastGridItemFrameBytes > 0) {
            count = std::clamp<std::size_t>((ViewWindowBytes - writeQueueBytes) / lastGridItemFrameBytes + 1,
                                            1, ViewItemsPerBatch);
        }
        batch.clear();
        while (batch.size() < count && !unsentView.empty()) {
            batch.push_back(unsentView.front());
            unsentViewSet.erase(unsentView.front());
            unsentView.pop_front();
        }
        std::vector<std::pair<GridItemTriple, SharedFrame>> frames;
        worldHost->visitGridItems(batch.cbegin(), batch.cend(),
                                  [&](const GridItemTriple& position, const GridItem& item) {
                                      frames.emplace_back(position, gridItemFrame(position, item));
                                  });
        for (auto& [position, frame] : frames) {
            if (sentGridItems.insert(position).second) {
                lastGridItemFrameBytes = frame->size();
                enqueueFrame(std::move(frame));
            }
        }
    }
    if (initialPending && !closed && unsentView.empty()) {
        finishInitialState();
    }
}

void ClientSession::finishInitialState() {
    initialPending = false;
    enqueueFrame(encodeSharedFrame(Net::encodeInitialStateComplete(1)));
    while (!heldBack.empty() && !closed) {
        SharedFrame frame = std::move(heldBack.front());
        heldBack.pop_front();
        heldBackBytes -= frame->size();
        enqueueFrame(std::move(frame));
    }
    heldBack.clear();
    heldBackBytes = 0;
}

void ClientSession::handleCommand(const Net::Message& message) {
    const Net::CommandRequest request = Net::decodeCommandRequest(message);
    if (playerId == 0 || request.text.size() > Net::MaxCommandLength) {
        return;
    }
    if (!commandRate.allow(steadyNanoseconds())) {
        send(Net::encodeCommandResult(
            Net::CommandResult{request.requestId, false, "Please wait before sending another command"}));
        return;
    }
    const AdminCommandResult result = worldHost->executeCommand(playerId, request.text);
    send(Net::encodeCommandResult(Net::CommandResult{request.requestId, result.success, result.text}));
}

void ClientSession::handleRefill(const Net::Message& message) {
    const std::uint64_t requestId = Net::decodeRefillRequest(message);
    if (playerId == 0) {
        return;
    }
    Net::RefillResult reply;
    reply.requestId = requestId;
    if (!allowRefill()) {
        reply.success = false;
        reply.message = "Please wait before refilling again";
    } else {
        const RefillOutcome outcome = worldHost->refillPlayer(playerId);
        reply.success = outcome.success;
        reply.addedMl = outcome.addedMl;
        reply.waterMl = outcome.waterMl;
        reply.packCapacityMl = outcome.packCapacityMl;
        reply.sourceQuantity = outcome.sourceQuantity;
        reply.message = outcome.message;
    }
    send(Net::encodeRefillResult(reply));
}

// ---- world view

SharedFrame ClientSession::gridItemFrame(const GridItemTriple& position, const GridItem& item) {
    if (gridItemFrames) {
        return gridItemFrames->frameOf(position, item);
    }
    return std::make_shared<const std::vector<std::uint8_t>>(Net::encodeGridItemSnapshotFrame(
        position.x, position.y, position.z, item.blocks.data(), item.blocks.size()));
}

void ClientSession::updateVisibleSnapshots() {
    // While the initial state goes out, a move of the view waits for its end:
    // the next tick after it compares the centres.
    if (playerId == 0 || initialPending) {
        return;
    }
    const GridItemTriple centre = worldHost->playerSnapshotCenter(playerId);
    if (welcomed && centre == snapshotCenter) {
        return;
    }
    snapshotCenter = centre;
    welcomed = true;
    // The new view replaces what still waited of the old one: a grid item
    // that left the view unsent is not needed, and comes again with a view
    // that holds it. The nearest rings first, so that the ground around a
    // teleported player comes before the horizon.
    std::vector<GridItemTriple> positions = worldHost->unsentPositionsInView(playerId, sentGridItems);
    const auto ring = [&](const GridItemTriple& p) {
        return std::max(std::abs(std::int64_t{p.x} - centre.x), std::abs(std::int64_t{p.z} - centre.z));
    };
    std::stable_sort(positions.begin(), positions.end(),
                     [&](const GridItemTriple& a, const GridItemTriple& b) { return ring(a) < ring(b); });
    unsentView.assign(positions.begin(), positions.end());
    unsentViewSet = GridItemTripleSet(positions.begin(), positions.end());
    sendUnsentView();
}

void ClientSession::sendSurvivalStatus() {
    if (playerId != 0) {
        send(Net::encodeSurvivalStatus(worldHost->createSurvivalStatus(playerId)));
    }
}

void ClientSession::sendBlockUpdates(const std::vector<SharedFrame>& frames,
                                     const std::vector<GridItemTriple>& positions,
                                     std::int32_t visibleRadius) {
    if (playerId == 0) {
        return;
    }
    const auto inView = [&](const GridItemTriple& p) {
        return std::abs(std::int64_t{p.x} - snapshotCenter.x) <= visibleRadius &&
               std::abs(std::int64_t{p.z} - snapshotCenter.z) <= visibleRadius;
    };
    // Grid items not sent yet carry the change when they go; during the
    // initial state the frames of the others are held back till its end.
    for (std::size_t i = 0; i < frames.size() && i < positions.size(); ++i) {
        if (sentGridItems.contains(positions[i])) {
            sendFrame(frames[i]);
        }
    }
    bool queued = false;
    for (const GridItemTriple& position : positions) {
        if (!sentGridItems.contains(position) && inView(position) && unsentViewSet.insert(position).second) {
            unsentView.push_back(position);
            queued = true;
        }
    }
    if (queued) {
        sendUnsentView();
    }
}

// ---- rate rules

bool ClientSession::allowRefill() {
    const std::int64_t now = steadyNanoseconds();
    if (lastRefillTime != 0 && now - lastRefillTime < RefillIntervalNs) {
        return false;
    }
    lastRefillTime = now;
    return true;
}

} // namespace Mossgrid::Server
