#pragma once

// Where the client takes the server's data from once per frame: the game's
// connection, or a test's queues. Each take hands over everything received
// since the last one, oldest first, and leaves that queue empty.

#include "net/EnvironmentMessages.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"

#include <cstdint>
#include <vector>

namespace Mossgrid::Net {
class ClientConnection;
}

namespace Mossgrid::Client {

class ServerDataSource {
public:
    virtual ~ServerDataSource() = default;

    // The id the server gave this client's player.
    virtual std::uint32_t ownPlayerId() const = 0;

    virtual std::vector<Net::GridItemSnapshot> takeGridItemSnapshots() = 0;
    virtual std::vector<Net::BlockUpdate> takeBlockUpdates() = 0;
    virtual std::vector<Net::PlayerJoined> takeJoinedPlayers() = 0;
    virtual std::vector<std::uint32_t> takeLeftPlayers() = 0;
    virtual std::vector<Net::ObjectUpdate> takeObjectUpdates() = 0;
    virtual std::vector<Net::ChatMessage> takeChatMessages() = 0;
    virtual std::vector<Net::CommandResult> takeCommandResults() = 0;
    virtual std::vector<Net::RefillResult> takeRefillResults() = 0;
    virtual std::vector<Net::SurvivalStatus> takeSurvivalStatuses() = 0;
    virtual std::vector<Net::WeatherUpdate> takeWeatherUpdates() = 0;
    virtual std::vector<Net::TimeUpdate> takeTimeUpdates() = 0;
};

// The queues of a game's connection, which its reader thread fills.
class ConnectionDataSource : public ServerDataSource {
public:
    // Not owned; must outlive the source.
    explicit ConnectionDataSource(Net::ClientConnection& connection) : connection(connection) {}

    std::uint32_t ownPlayerId() const override;
    std::vector<Net::GridItemSnapshot> takeGridItemSnapshots() override;
    std::vector<Net::BlockUpdate> takeBlockUpdates() override;
    std::vector<Net::PlayerJoined> takeJoinedPlayers() override;
    std::vector<std::uint32_t> takeLeftPlayers() override;
    std::vector<Net::ObjectUpdate> takeObjectUpdates() override;
    std::vector<Net::ChatMessage> takeChatMessages() override;
    std::vector<Net::CommandResult> takeCommandResults() override;
    std::vector<Net::RefillResult> takeRefillResults() override;
    std::vector<Net::SurvivalStatus> takeSurvivalStatuses() override;
    std::vector<Net::WeatherUpdate> takeWeatherUpdates() override;
    std::vector<Net::TimeUpdate> takeTimeUpdates() override;

private:
    Net::ClientConnection& connection;
};

} // namespace Mossgrid::Client
