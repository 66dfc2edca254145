/*
 * Holds the steps of a game start that need no window: the local server's paths and command line,
 * and the start-screen text. It also checks configured values and a server's spawn, throwing
 * std::runtime_error before any bad value is used.
 */
#include "client/worldClient/GameStart.h"

#include "core/WorldFiles.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Mossgrid::Client {

namespace {

namespace fs = std::filesystem;

// The quotes keep a path that holds spaces as a single argument of the command line.
std::string quoted(const fs::path& path) {
    return '"' + pathToUtf8(path) + '"';
}

} // namespace

fs::path configDirectory(const std::string& configPath) {
    // The bytes are read as UTF-8 through std::u8string rather than in the narrow platform
    // encoding. A relative path is made absolute against the current directory before its parent
    // is taken.
    return fs::absolute(fs::path(std::u8string(configPath.begin(), configPath.end()))).parent_path();
}

std::string localServerCommandLine(const std::string& serverCommand, const fs::path& directory,
                                   std::int32_t port, bool survivalEnabled) {
    // Example: command "srv", directory /g, port 7000 and survival off give: srv --config
    // "/g/local-server.toml" --port 7000 --world-data "/g/local-world-data" --log-file
    // "/g/local-server.log" --survival-enabled false.
    return serverCommand + " --config " + quoted(directory / localServerConfigName) + " --port " +
           std::to_string(port) + " --world-data " + quoted(directory / localWorldDataName) + " --log-file " +
           quoted(directory / localServerLogName) + " --survival-enabled " +
           (survivalEnabled ? "true" : "false");
}

std::string localServerStartingText(const std::optional<fs::path>& worldData) {
    if (!worldData) {
        return "Starting the local server (if it has no world yet, one is generated first, which may take a "
               "while)...";
    }
    // With the error_code form, a header that cannot be checked makes `exists` return false
    // instead of throwing, so the text then says a new world is generated.
    std::error_code ec;
    if (fs::exists(WorldStoreBase(pathToUtf8(*worldData)).headerFilePath(), ec)) {
        return "Starting the local server and loading its world...";
    }
    return "Starting the local server (a new world is generated first, which may take a while)...";
}

std::uint16_t checkedPort(std::int32_t port) {
    // The range is checked on the 32-bit value before the cast. 70000 would otherwise become port
    // 4464, and 0 would be taken as well.
    if (port < 1 || port > 65535) {
        throw std::runtime_error("Port must be between 1 and 65535 (configured: " + std::to_string(port) +
                                 ")");
    }
    return static_cast<std::uint16_t>(port);
}

PlayerProfile helloProfile(const ClientConfig::ProfileSection& profile) {
    PlayerProfile hello;
    hello.uuid = profile.uuid;
    hello.name = profile.name;
    PlayerAppearance& look = hello.appearance;
    look.appearanceSeed = 0xFFFFFFFFu;
    // The parse calls run in field order. The first unknown name leaves the function with its
    // exception, and no profile is returned.
    look.skinTone = parseSkinTone(profile.skinTone);
    look.hairStyle = parseHairStyle(profile.hairStyle);
    look.hairColor = parseHairColor(profile.hairColor);
    look.shirtColor = parseClothingColor(profile.shirtColor);
    look.pantsColor = parseClothingColor(profile.pantsColor);
    look.shoeColor = parseClothingColor(profile.shoeColor);
    look.faceStyle = parseFaceStyle(profile.faceStyle);
    look.accessory = parseAccessory(profile.accessory);
    look.emblem = parseEmblem(profile.emblem);
    return hello;
}

GridConfig offlineGridConfig(const ClientConfig::WorldSection& world) {
    // The divisors are checked first, because the divisions below need them to be positive.
    if (world.gridItemSizeXz <= 0 || world.gridItemSizeY <= 0) {
        throw std::runtime_error(
            "[world] grid_item_size_xz and grid_item_size_y must be positive (configured: " +
            std::to_string(world.gridItemSizeXz) + " and " + std::to_string(world.gridItemSizeY) + ")");
    }
    // Integer division drops a partial item: 100 blocks in items of 16 give 6 items, and the last
    // 4 blocks go unused.
    const std::int32_t gridWidth = world.sizeXzBlocks / world.gridItemSizeXz;
    const std::int32_t gridHeight = world.sizeYBlocks / world.gridItemSizeY;
    // This is zero when the world is smaller than one item, for example 10 blocks with items of
    // 16.
    if (gridWidth <= 0 || gridHeight <= 0) {
        throw std::runtime_error(
            "[world] size_xz_blocks and size_y_blocks hold no whole grid item (configured: " +
            std::to_string(world.sizeXzBlocks) + " x " + std::to_string(world.sizeYBlocks) +
            " blocks in grid items of " + std::to_string(world.gridItemSizeXz) + " x " +
            std::to_string(world.gridItemSizeY) + ")");
    }
    // Counts the world keeps in 32-bit integers.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // A grid item spans xz by xz by y blocks. For example, xz 2048 and y 1024 make 2^32 blocks,
    // which is above the limit.
    if (productExceeds(world.gridItemSizeXz, world.gridItemSizeXz, world.gridItemSizeY, limit)) {
        throw std::runtime_error(
            "[world] grid_item_size_xz and grid_item_size_y give grid items of more than " +
            std::to_string(limit) + " blocks (configured: " + std::to_string(world.gridItemSizeXz) + " and " +
            std::to_string(world.gridItemSizeY) + ")");
    }
    // The same test for the item count, width by width by height, so that the world's totals stay
    // within the limit.
    if (productExceeds(gridWidth, gridWidth, gridHeight, limit)) {
        throw std::runtime_error(
            "[world] size_xz_blocks and size_y_blocks give more than " + std::to_string(limit) +
            " grid items (configured: " + std::to_string(world.sizeXzBlocks) + " x " +
            std::to_string(world.sizeYBlocks) + " blocks in grid items of " +
            std::to_string(world.gridItemSizeXz) + " x " + std::to_string(world.gridItemSizeY) + ")");
    }
    return GridConfig(world.gridItemSizeXz, world.gridItemSizeY, gridWidth, gridHeight);
}

void checkSpawn(const Net::PlayerSpawn& spawn) {
    // Each value is paired with its name, so the message names the first field that is not finite.
    const std::pair<const char*, float> values[] = {{"x", spawn.x},          {"y", spawn.y},
                                                    {"z", spawn.z},          {"size x", spawn.sizeX},
                                                    {"size y", spawn.sizeY}, {"size z", spawn.sizeZ}};
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value)) {
            std::ostringstream reason;
            // The float goes through an ostringstream, so a NaN or an infinity appears in the
            // message as text.
            reason << "Server sent an invalid player spawn: " << name << " is " << value;
            throw std::runtime_error(reason.str());
        }
    }
}

} // namespace Mossgrid::Client
