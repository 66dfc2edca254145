/*
 * Backs a gtest fixture that owns a temporary directory, a config that points world data and the
 * log into it, and a WorldHost built from that config on request. Tests edit config, then build or
 * start the host. The helpers reach the engine, the world's players and the log through that host.
 */
#include "tests/support/WorldHostFixture.h"

#include <stdexcept>

namespace Mossgrid::Test {

Server::ServerConfig makeSmallServerConfig(const std::filesystem::path& dir) {
    Server::ServerConfig config;
    config.paths.worldData = (dir / "world-data").string();
    config.paths.logFile = (dir / "server.log").string();
    config.world.gridItemSizeXz = 16;
    config.world.gridItemSizeY = 16;
    config.world.sizeXzBlocks = 64;
    config.world.sizeYBlocks = 32;
    config.world.bottomY = 0;
    config.world.terrainGenerator = "flatGrass";
    return config;
}

// dir is declared before config, so dir.path() already exists when the config is built.
WorldHostFixture::WorldHostFixture() : config(makeSmallServerConfig(dir.path())) {}

WorldHostFixture::~WorldHostFixture() {
    // The host is destroyed explicitly, while dir's directory still exists for whatever its stop
    // writes.
    host.reset();
}

Server::WorldHost& WorldHostFixture::buildHost() {
    // The old host is destroyed, and its stop finishes, before the new one is built on the same
    // directory.
    host.reset();
    host = std::make_unique<Server::WorldHost>(config);
    // The saver's pause is what a stop waits for; a short one keeps tests quick.
    host->saver->sleepMs = 20;
    return *host;
}

Server::WorldHost& WorldHostFixture::startHost() {
    buildHost().start();
    return *host;
}

void WorldHostFixture::haltEngine() {
    // The flag is set first, then the thread is joined, so no engine step runs once this returns.
    host->engine->stopRequested = true;
    host->engine->join();
}

Player& WorldHostFixture::playerIn(World& world, std::uint32_t id) {
    Player* player = Server::WorldHost::findPlayer(world, id);
    if (player == nullptr) {
        throw std::runtime_error("no player " + std::to_string(id));
    }
    return *player;
}

std::uint32_t WorldHostFixture::join(const std::string& uuid, const std::string& name) {
    PlayerProfile profile;
    profile.uuid = uuid;
    profile.name = name;
    return host->createPlayerForSession(profile).playerId;
}

std::string WorldHostFixture::logText() const {
    const std::filesystem::path log = config.paths.logFile;
    // A log file that does not exist yet gives empty text instead of an exception.
    return std::filesystem::exists(log) ? TempDir::readFile(log) : std::string();
}

} // namespace Mossgrid::Test
