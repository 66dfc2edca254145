/*
 * Owns the listening socket and the server's periodic tick. An accepted socket is checked against
 * the connection caps and then becomes a ClientSession held here only by weak pointer;
 * forEachOpenSession prunes gone and closed sessions each time it visits them. Each tick runs the
 * world host's update steps in a fixed order, encodes what they produced once, and queues it to
 * every session with a player. It then ages the shared grid item frame cache. Accept errors and
 * refusals print at most about once a second, and after an accept error the next accept waits on a
 * retry timer.
 */
#include "server/network/NetworkServer.h"

#include "server/host/WorldHost.h"
#include "server/network/ClientSession.h"
#include "server/network/GridItemFrames.h"

#include "net/BindAddress.h"
#include "util/SteadyClock.h"

#include <asio/error.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Mossgrid::Server {

namespace {

using Vennick::steadyNanoseconds;

// Just under 250 ms in nanoseconds. broadcastSurvivalStatus skips while at most this much time has
// passed since its last push.
constexpr std::int64_t SurvivalPushIntervalNs = 249'999'999;
constexpr std::chrono::milliseconds AcceptRetryDelay{100};
constexpr std::chrono::seconds AcceptErrorLineInterval{1};

// Whole milliseconds, at least 1; a value too large for a timer is cut to a day.
std::chrono::milliseconds helloTimeoutOf(double seconds) {
    constexpr double longest = 24.0 * 3600.0;
    // Clamping before the multiply keeps the product within int64. A NaN fails the comparison and
    // also becomes a day. For example, 0.0004 s gives ceil(0.4) = 1 ms, and 0 or a negative value
    // is raised to 1 ms by the max.
    const double clamped = seconds < longest ? seconds : longest;
    return std::chrono::milliseconds(
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(clamped * 1000.0))));
}

asio::ip::tcp::endpoint endpointOf(const ServerConfig& config) {
    return asio::ip::tcp::endpoint(Net::parseBindAddress(config.network.bindAddress),
                                   static_cast<unsigned short>(config.network.port));
}

// Worded for whoever starts the server: the address, and what to do.
[[noreturn]] void throwCannotListen(const std::system_error& e, const asio::ip::tcp::endpoint& endpoint) {
    std::ostringstream text;
    text << "Cannot listen on " << endpoint << ": ";
    // Only a port in use gets the advice about --port and the config key. Any other error falls
    // back to the system's message.
    if (e.code() == asio::error::address_in_use) {
        text << "the port is in use by another program (another server?); stop it or choose another port "
                "with --port or [network] port";
    } else {
        text << e.code().message();
    }
    throw std::runtime_error(text.str());
}

} // namespace

asio::ip::tcp::acceptor NetworkServer::reservePort(asio::io_context& context, const ServerConfig& config) {
    const asio::ip::tcp::endpoint endpoint = endpointOf(config);
    asio::ip::tcp::acceptor acceptor(context);
    // Binding alone holds the port; the listen step happens in the constructor. A failed bind is
    // reported with the same wording as a failed listen.
    try {
        Net::bindTo(acceptor, endpoint);
    } catch (const std::system_error& e) {
        throwCannotListen(e, endpoint);
    }
    return acceptor;
}

std::int64_t NetworkServer::tickPeriodFor(std::int32_t rate) {
    if (rate <= 1) {
        return 1000;
    }
    // For example, a rate of 30 gives 1000 / 30 = 33 ms. Rates above 1000 would give 0 and are
    // raised to 1.
    return std::max<std::int64_t>(1, 1000 / rate);
}

NetworkServer::NetworkServer(asio::io_context& context, const ServerConfig& config, WorldHost* host)
    : NetworkServer(context, reservePort(context, config), config, host) {}

NetworkServer::NetworkServer(asio::io_context& context, asio::ip::tcp::acceptor reserved,
                             const ServerConfig& config, WorldHost* host)
    : ioContext(context), worldHost(host), acceptor(std::move(reserved)), tickTimer(context),
      acceptRetryTimer(context),
      tickPeriodMs(tickPeriodFor(config.network.objectUpdateRateHz)),
      visibleSnapshotRadius(config.network.visibleSnapshotRadius),
      helloTimeout(helloTimeoutOf(config.network.helloTimeoutSeconds)),
      maxConnections(static_cast<std::size_t>(std::max(1, config.network.maxConnections))),
      maxConnectionsPerAddress(
          static_cast<std::size_t>(std::max(1, config.network.maxConnectionsPerAddress))),
      gridItemFrames(std::make_shared<GridItemFrames>()) {
    // The acceptor is already bound, so only listening can fail here.
    try {
        Net::listenOnBound(acceptor);
    } catch (const std::system_error& e) {
        throwCannotListen(e, endpointOf(config));
    }
}

void NetworkServer::start() {
    doAccept();
    scheduleTick();
}

void NetworkServer::stop() {
    std::error_code ignored;
    // Cancelling the timers runs their handlers with an error. tick then returns without
    // rescheduling, and the retry handler does not accept again. The sessions only end their
    // sending; closeSessions closes them later.
    tickTimer.cancel();
    acceptRetryTimer.cancel();
    acceptor.cancel(ignored);
    acceptor.close(ignored);
    forEachOpenSession([](ClientSession& session) { session.endSending(); });
}

void NetworkServer::closeSessions(std::chrono::milliseconds linger) {
    // All sessions share one deadline, so the whole wait is bounded by `linger` rather than each
    // session getting its own.
    const auto deadline = std::chrono::steady_clock::now() + linger;
    forEachOpenSession([&](ClientSession& session) { session.closeAfterPeer(deadline); });
}

// ---- accepting

void NetworkServer::doAccept() {
    // Every path through onAccept re-arms at most one accept, directly or through the retry timer,
    // so only one accept is outstanding at a time.
    acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        onAccept(error, std::move(socket));
    });
}

void NetworkServer::onAccept(const std::error_code& error, asio::ip::tcp::socket socket) {
    if (error) {
        // A persistent error (no file handles left) would otherwise print a
        // line and retry as fast as the loop turns.
        const auto now = std::chrono::steady_clock::now();
        // The flag lets the first error print whatever the default-constructed time is.
        if (!acceptErrorPrinted || now - lastAcceptErrorLine >= AcceptErrorLineInterval) {
            std::cerr << "accept error: " << error.message() << std::endl;
            lastAcceptErrorLine = now;
            acceptErrorPrinted = true;
        }
        // Once stop has closed the acceptor, nothing is re-armed and the accept loop ends.
        if (acceptor.is_open()) {
            acceptRetryTimer.expires_after(AcceptRetryDelay);
            acceptRetryTimer.async_wait([this](const std::error_code& waitError) {
                if (!waitError && acceptor.is_open()) {
                    doAccept();
                }
            });
        }
        return;
    }
    std::error_code endpointError;
    const asio::ip::tcp::endpoint endpoint = socket.remote_endpoint(endpointError);
    // Admission counts only sessions already open, before this one is added. A socket whose peer
    // address cannot be read is closed in the same way as one over the caps.
    if (endpointError || !admits(endpoint.address())) {
        // Gone already, or beyond the caps: file handles are what every save needs.
        std::error_code ignored;
        socket.close(ignored);
        if (acceptor.is_open()) {
            doAccept();
        }
        return;
    }
    // Ticks send small frames; held back for the acknowledgement of the
    // previous ones (which a client may delay), they would arrive in bursts.
    std::error_code optionError;
    // A failure to set the option is ignored; the session starts anyway.
    socket.set_option(asio::ip::tcp::no_delay(true), optionError);
    auto session =
        std::make_shared<ClientSession>(worldHost, std::move(socket), helloTimeout, gridItemFrames);
    // Only a weak pointer is stored. Once `session` goes out of scope, the session survives only
    // through references held elsewhere, and forEachOpenSession then drops its slot.
    sessions.push_back(session);
    session->start();
    if (acceptor.is_open()) {
        doAccept();
    }
}

// ---- tick

void NetworkServer::scheduleTick() {
    using Clock = asio::steady_timer::clock_type;
    const Clock::time_point now = Clock::now();
    const Clock::duration period = std::chrono::milliseconds(tickPeriodMs);
    // A tick is due one period after the previous one was due, not after it
    // ended: the time the ticks take does not pile up into the interval the
    // clients see. A tick due already runs at once; ticks missed while the
    // loop was busy are not made up.
    const Clock::time_point from = tickDue ? std::max(*tickDue, now - period) : now;
    // Saturates at the clock's maximum instead of overflowing when `from` is near it.
    const Clock::time_point expiry =
        from > Clock::time_point::max() - period ? Clock::time_point::max() : from + period;
    tickDue = expiry;
    tickTimer.expires_at(expiry);
    tickTimer.async_wait([this](const std::error_code& error) { tick(error); });
}

void NetworkServer::tick(const std::error_code& error) {
    // An error, such as the cancellation from stop, returns without scheduling, which ends the
    // tick loop.
    if (error) {
        return;
    }
    // The world steps run before the broadcasts, so each tick sends what these steps produced
    // within the same tick.
    worldHost->updateActiveRegions();
    worldHost->updateTime();
    worldHost->updatePlayerSurvival();
    worldHost->updatePersistence();
    worldHost->updateWeather();
    worldHost->updateMaterialSimulation();
    worldHost->updatePlants();

    broadcastObjectUpdates();
    broadcastWeatherUpdate(worldHost->createWeatherUpdate());
    broadcastTimeUpdate(worldHost->createTimeUpdate());
    broadcastBlockUpdates(worldHost->takeBlockUpdates());
    broadcastChatMessages(worldHost->takeChatMessages());
    broadcastPlayerJoins(worldHost->takePlayerJoins());
    broadcastPlayerLeaves(worldHost->takePlayerLeaves());
    broadcastSurvivalStatus();
    // The cache is aged after the broadcasts, which may have asked it for frames, so frames used
    // this tick count as used.
    gridItemFrames->endTick();

    scheduleTick();
}

// ---- broadcasts

template <typename Visit> void NetworkServer::forEachOpenSession(Visit&& visit) {
    // A single pass keeps surviving pointers in their original order by moving each down to index
    // `kept`, then cuts off the tail.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // The locked shared_ptr keeps the session alive for the whole visit.
        const std::shared_ptr<ClientSession> session = sessions[i].lock();
        if (!session || session->isClosed() || !session->isOpen()) {
            continue;
        }
        if (kept != i) {
            sessions[kept] = sessions[i];
        }
        ++kept;
        visit(*session);
    }
    // Slots of sessions that were destroyed, closed or no longer open are removed only here.
    sessions.resize(kept);
}

template <typename Visit> void NetworkServer::forEachRecipient(Visit&& visit) {
    forEachOpenSession([&](ClientSession& session) {
        if (session.hasPlayer()) {
            visit(session);
        }
    });
}

bool NetworkServer::admits(const asio::ip::address& address) {
    std::size_t total = 0;
    std::size_t fromAddress = 0;
    // Counts every open session and those from the same address. With maxConnectionsPerAddress 2
    // and two sessions open from an address, a third is refused.
    forEachOpenSession([&](const ClientSession& session) {
        ++total;
        if (session.remoteAddress() == address) {
            ++fromAddress;
        }
    });
    // The total cap is tested first, so its reason is the one printed when both caps are reached.
    const char* reason = total >= maxConnections                   ? "too many connections"
                         : fromAddress >= maxConnectionsPerAddress ? "too many connections from this address"
                                                                   : nullptr;
    if (reason == nullptr) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // Rate-limited like accept errors: at most one line per second, and the first line always
    // prints.
    if (!refusalPrinted || now - lastRefusalLine >= std::chrono::seconds(1)) {
        std::cerr << "refusing a connection from " << address.to_string() << ": " << reason << std::endl;
        lastRefusalLine = now;
        refusalPrinted = true;
    }
    return false;
}

void NetworkServer::broadcastObjectUpdates() {
    const std::vector<Net::ObjectUpdate> updates = worldHost->createObjectUpdates();
    if (updates.empty()) {
        return;
    }
    // Every recipient gets all of them, in this order: one buffer of all the
    // frames, queued once per session.
    std::vector<std::uint8_t> frames;
    for (const Net::ObjectUpdate& update : updates) {
        const std::vector<std::uint8_t> frame = Net::encodeFrame(Net::encodeObjectUpdate(update));
        if (frames.empty()) {
            // The reserve estimate is the first frame's size times the count; for example, 10
            // updates with a 40-byte first frame reserve 400 bytes. Larger frames later simply
            // grow the buffer.
            frames.reserve(frame.size() * updates.size());
        }
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const SharedFrame all = std::make_shared<const std::vector<std::uint8_t>>(std::move(frames));
    forEachRecipient([&](ClientSession& session) {
        session.sendFrame(all);
        // Reached only when there were object updates, because of the early return above.
        session.updateVisibleSnapshots();
    });
}

void NetworkServer::broadcastWeatherUpdate(const Net::WeatherUpdate& weather) {
    // The same bytes for everybody: encoded once when anybody gets them.
    SharedFrame frame;
    forEachRecipient([&](ClientSession& session) {
        // Encoded lazily, so nothing is encoded when no session has a player.
        if (!frame) {
            frame = encodeSharedFrame(Net::encodeWeatherUpdate(weather));
        }
        session.sendFrame(frame);
    });
}

void NetworkServer::broadcastTimeUpdate(const Net::TimeUpdate& time) {
    SharedFrame frame;
    forEachRecipient([&](ClientSession& session) {
        if (!frame) {
            frame = encodeSharedFrame(Net::encodeTimeUpdate(time));
        }
        session.sendFrame(frame);
    });
}

void NetworkServer::broadcastBlockUpdates(const std::vector<Net::BlockUpdate>& updates) {
    if (updates.empty()) {
        return;
    }
    std::vector<SharedFrame> frames;
    frames.reserve(updates.size());
    for (const Net::BlockUpdate& update : updates) {
        // Each update is encoded once, and its grid item positions are computed once. Every
        // recipient then receives the same lists together with the radius.
        frames.push_back(encodeSharedFrame(Net::encodeBlockUpdate(update)));
    }
    const std::vector<GridItemTriple> positions = worldHost->gridItemPositionsOf(updates);
    forEachRecipient(
        [&](ClientSession& session) { session.sendBlockUpdates(frames, positions, visibleSnapshotRadius); });
}

void NetworkServer::broadcastChatMessages(const std::vector<Net::ChatMessage>& messages) {
    if (messages.empty()) {
        return;
    }
    forEachRecipient([&](ClientSession& session) {
        for (const Net::ChatMessage& message : messages) {
            // Unlike the other broadcasts, each message is encoded again for every session, in the
            // original order.
            session.send(Net::encodeChatMessage(message));
        }
    });
}

void NetworkServer::broadcastPlayerJoins(const std::vector<Net::PlayerJoined>& joins) {
    if (joins.empty()) {
        return;
    }
    forEachRecipient([&](ClientSession& session) {
        for (const Net::PlayerJoined& joined : joins) {
            // Only the session bound to the joining player receives the profile unchanged.
            if (joined.playerId == session.boundPlayerId()) {
                session.send(Net::encodePlayerJoined(joined));
            } else {
                // A uuid is its player's credential: others get the join without it.
                Net::PlayerJoined shown = joined;
                shown.profile.uuid.clear();
                session.send(Net::encodePlayerJoined(shown));
            }
        }
    });
}

void NetworkServer::broadcastPlayerLeaves(const std::vector<std::uint32_t>& leaves) {
    if (leaves.empty()) {
        return;
    }
    forEachRecipient([&](ClientSession& session) {
        for (const std::uint32_t playerId : leaves) {
            session.send(Net::encodePlayerLeft(playerId));
        }
    });
}

void NetworkServer::broadcastSurvivalStatus() {
    const std::int64_t now = steadyNanoseconds();
    // A value of 0 means nothing has been pushed yet, so the first call always sends.
    if (lastSurvivalBroadcast != 0 && now - lastSurvivalBroadcast <= SurvivalPushIntervalNs) {
        return;
    }
    // The timestamp advances even when no session exists, so the interval keeps running.
    lastSurvivalBroadcast = now;
    // The check reads the vector before pruning, so stale slots still lead into forEachRecipient,
    // which prunes them.
    if (sessions.empty()) {
        return;
    }
    forEachRecipient([](ClientSession& session) { session.sendSurvivalStatus(); });
}

} // namespace Mossgrid::Server
