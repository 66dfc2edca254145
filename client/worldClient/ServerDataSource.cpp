/*
 * Implements the connection-backed source by passing each call straight to the connection's own
 * queue of the same name, so the applier reads a live game through the same interface a test fills
 * by hand.
 */
#include "client/worldClient/ServerDataSource.h"

#include "net/ClientConnection.h"

namespace Mossgrid::Client {

// Read from the connection's player spawn on every call; nothing is cached here.
std::uint32_t ConnectionDataSource::ownPlayerId() const {
    return connection.playerSpawn().playerId;
}

// Returned by value: the caller owns what it takes.
std::vector<Net::GridItemSnapshot> ConnectionDataSource::takeGridItemSnapshots() {
    return connection.takeGridItemSnapshots();
}

std::vector<Net::BlockUpdate> ConnectionDataSource::takeBlockUpdates() {
    return connection.takeBlockUpdates();
}

std::vector<Net::PlayerJoined> ConnectionDataSource::takeJoinedPlayers() {
    return connection.takeJoinedPlayers();
}

std::vector<std::uint32_t> ConnectionDataSource::takeLeftPlayers() {
    return connection.takeLeftPlayers();
}

std::vector<Net::ObjectUpdate> ConnectionDataSource::takeObjectUpdates() {
    return connection.takeObjectUpdates();
}

std::vector<Net::ChatMessage> ConnectionDataSource::takeChatMessages() {
    return connection.takeChatMessages();
}

std::vector<Net::CommandResult> ConnectionDataSource::takeCommandResults() {
    return connection.takeCommandResults();
}

std::vector<Net::RefillResult> ConnectionDataSource::takeRefillResults() {
    return connection.takeRefillResults();
}

std::vector<Net::SurvivalStatus> ConnectionDataSource::takeSurvivalStatuses() {
    return connection.takeSurvivalStatuses();
}

std::vector<Net::WeatherUpdate> ConnectionDataSource::takeWeatherUpdates() {
    return connection.takeWeatherUpdates();
}

std::vector<Net::TimeUpdate> ConnectionDataSource::takeTimeUpdates() {
    return connection.takeTimeUpdates();
}

} // namespace Mossgrid::Client
