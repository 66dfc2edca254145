#pragma once

#include "net/Messages.h"
#include "server/config/ServerConfig.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace Mossgrid::Server {

class ClientSession;
class GridItemFrames;
class WorldHost;

// The server's TCP front end and its clock: accepts connections into client
// sessions (kept by weak reference only) and, on every tick, runs the world
// host's steps and sends what they produced to every session with a player.
// Runs entirely on the event loop's thread.
class NetworkServer {
public:
    // Opens, binds and listens on network.bindAddress (numeric, IPv6 or IPv4;
    // "::" is dual stack) and network.port. An address that is not numeric
    // throws std::system_error (invalid argument); a port that cannot be
    // taken, std::runtime_error naming the address and port ("Cannot listen
    // on ...") and, when another program has it, what to do.
    NetworkServer(asio::io_context& ioContext, const ServerConfig& config, WorldHost* worldHost);
    // Listens on an acceptor that reservePort has bound.
    NetworkServer(asio::io_context& ioContext, asio::ip::tcp::acceptor reserved, const ServerConfig& config,
                  WorldHost* worldHost);

    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // The first accept and the first tick wait.
    void start();
    // Cancels the tick, closes the acceptor and ends what every session
    // sends (its peer reads the end of the stream); the sessions stay open
    // for closeSessions. Safe to repeat.
    void stop();
    // After stop, once the event loop no longer runs: reads and drops what
    // the peers still send until each has closed its end, for `linger` at
    // most, then closes the sessions. Closed without unread input, a
    // connection ends in order rather than with a reset that could cut
    // short what the peer had still to read.
    void closeSessions(std::chrono::milliseconds linger);

    // 1000 / rate ms, at least 1; 1000 ms for a rate of 1 or less.
    static std::int64_t tickPeriodFor(std::int32_t objectUpdateRateHz);

    // Binds the port as the constructor would, without listening: a taken
    // port or a bad address fails here, with the constructor's error, before
    // anything slow is started, and no other program can take the port until
    // the network server made with the acceptor listens on it.
    static asio::ip::tcp::acceptor reservePort(asio::io_context& ioContext, const ServerConfig& config);

private:
    void doAccept();
    void onAccept(const std::error_code& error, asio::ip::tcp::socket socket);
    void scheduleTick();
    void tick(const std::error_code& error);

    void broadcastObjectUpdates();
    void broadcastWeatherUpdate(const Net::WeatherUpdate& weather);
    void broadcastTimeUpdate(const Net::TimeUpdate& time);
    void broadcastBlockUpdates(const std::vector<Net::BlockUpdate>& updates);
    void broadcastChatMessages(const std::vector<Net::ChatMessage>& messages);
    void broadcastPlayerJoins(const std::vector<Net::PlayerJoined>& joins);
    void broadcastPlayerLeaves(const std::vector<std::uint32_t>& leaves);
    void broadcastSurvivalStatus();

    // Compacts `sessions` in place (dropping gone and closed sessions) and
    // calls `visit` for each remaining session that has a player.
    template <typename Visit> void forEachRecipient(Visit&& visit);
    // Compacts `sessions` and calls `visit` for every open session.
    template <typename Visit> void forEachOpenSession(Visit&& visit);
    // Whether one more connection from `address` stays within the caps; prints
    // (at most once a second) why not.
    bool admits(const asio::ip::address& address);

    asio::io_context& ioContext;
    WorldHost* worldHost;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer tickTimer;
    // Paces accepting after an accept error, so that a persistent one (out
    // of file handles) does not spin.
    asio::steady_timer acceptRetryTimer;
    std::int64_t tickPeriodMs;
    // When the tick waited for is due; empty before the first.
    std::optional<asio::steady_timer::clock_type::time_point> tickDue;
    std::int32_t visibleSnapshotRadius;
    std::chrono::milliseconds helloTimeout;
    std::size_t maxConnections;
    std::size_t maxConnectionsPerAddress;
    std::chrono::steady_clock::time_point lastRefusalLine{};
    bool refusalPrinted = false;
    std::int64_t lastSurvivalBroadcast = 0;
    std::chrono::steady_clock::time_point lastAcceptErrorLine{};
    bool acceptErrorPrinted = false;
    std::vector<std::weak_ptr<ClientSession>> sessions;
    // Encoded grid items, shared by the sessions.
    std::shared_ptr<GridItemFrames> gridItemFrames;
};

} // namespace Mossgrid::Server
