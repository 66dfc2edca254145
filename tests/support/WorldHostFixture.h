#pragma once

#include "core/Player.h"
#include "core/PlayerProfile.h"
#include "core/World.h"
#include "server/config/ServerConfig.h"
#include "server/host/WorldHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace Mossgrid::Test {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A server configuration for a small world kept in `dir`: 64 x 32 x 64 blocks
// in grid items of 16 x 16 x 16 (4 x 2 x 4 of them), x and z from -32 to 31,
// y from 0 to 31, one sheet of grass at y = 0 ("flatGrass"). World data in
// dir/world-data, the log in dir/server.log.
Server::ServerConfig makeSmallServerConfig(const std::filesystem::path& dir);

// A world host over the small world in a temporary directory. Tests adjust
// `config` first, then call startHost.
class WorldHostFixture : public ::testing::Test {
protected:
    WorldHostFixture();
    ~WorldHostFixture() override;

    // Builds the host from `config` and starts it. A host built before is
    // destroyed first (its stop runs), so this also restarts on the same directory.
    Server::WorldHost& startHost();
    // The same without start: no world is open.
    Server::WorldHost& buildHost();
    // Stops the world engine thread, so that positions and speeds change only
    // through what a test does.
    void haltEngine();

    // Calls f(world) under the world mutex.
    template <typename F> decltype(auto) withWorld(F&& f) {
        std::lock_guard<std::mutex> lock(host->guardedWorld.mutex);
        return f(*host->guardedWorld.world);
    }
    // The player object of `id`; call it inside withWorld.
    Player& playerIn(World& world, std::uint32_t id);

    // Waits until the state files asked for so far are written.
    void settleStateFiles() { host->stateWriter.waitIdle(); }

    // Joins a player with the given uuid and returns its id.
    std::uint32_t join(const std::string& uuid = "uuid-test", const std::string& name = "Tester");

    // The whole log file.
    std::string logText() const;

    TempDir dir;
    Server::ServerConfig config;
    std::unique_ptr<Server::WorldHost> host;
};

} // namespace Mossgrid::Test
