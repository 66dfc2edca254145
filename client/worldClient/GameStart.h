#pragma once

// The decisions of a game start that need neither a window nor a thread: the
// local server's command line, the checks of the configured values and of
// what a server sends before any of it is used.

#include "client/app/ClientConfig.h"
#include "core/GridConfig.h"
#include "core/PlayerProfile.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Mossgrid::Client {

// The files of a local game, in the directory of the client's configuration file.
inline constexpr const char* localServerConfigName = "local-server.toml";
inline constexpr const char* localWorldDataName = "local-world-data";
inline constexpr const char* localServerLogName = "local-server.log";

// The directory holding the configuration file (the parent of its absolute path).
std::filesystem::path configDirectory(const std::string& configPath);

// The command that starts the local game's server: `serverCommand`, then
// " --config ", " --port ", " --world-data ", " --log-file " and
// " --survival-enabled " with their values, the three paths quoted and
// unescaped, lying in `directory`.
std::string localServerCommandLine(const std::string& serverCommand, const std::filesystem::path& directory,
                                   std::int32_t port, bool survivalEnabled);

// What the start screen says while the local server starts. A new world is
// generated first only when its world-data directory `worldData` has none
// (no header.dat); without the directory (a configured command names its
// own), that is said as what may happen.
std::string localServerStartingText(const std::optional<std::filesystem::path>& worldData);

// The configured port as the 16-bit number the connection takes; throws
// std::runtime_error "Port must be between 1 and 65535 (configured: <n>)"
// for anything else, which would otherwise be cut to another port.
std::uint16_t checkedPort(std::int32_t port);

// The profile the client says hello with: the configured id and name, the
// appearance codes from their names (std::invalid_argument for an unknown
// name) and the seed 0xFFFFFFFF.
PlayerProfile helloProfile(const ClientConfig::ProfileSection& profile);

// The grid of a new offline world from [world]: items of grid_item_size_xz x
// grid_item_size_y blocks, as many as fit into size_xz_blocks x
// size_y_blocks. Throws std::runtime_error naming the keys when a size is 0
// or below, the sizes hold no whole grid item, or a grid item's blocks or
// the number of grid items do not fit 32 bits.
GridConfig offlineGridConfig(const ClientConfig::WorldSection& world);

// The longest a whole handshake with a server may take, initial state
// included: generous, as the default world's initial state is some 72 MB.
inline constexpr std::chrono::seconds wholeHandshakeTimeout{120};

// Throws std::runtime_error "Server sent an invalid player spawn: ..." when a
// position or size of the spawn is not finite.
void checkSpawn(const Net::PlayerSpawn& spawn);

} // namespace Mossgrid::Client
