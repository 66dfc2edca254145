#pragma once

// The game client in end-to-end tests: a client.toml made for a test (a small
// window without vsync, the repository's resources, a small offline world,
// world data and log in the test's directory) and the real mossgrid_client
// run as a child process.

#include "tests/support/ServerProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Mossgrid::Test {

#ifdef MOSSGRID_BINARY_DIR
inline std::filesystem::path clientProgramPath() {
    return std::filesystem::path(MOSSGRID_BINARY_DIR) / "mossgrid_client";
}
#endif

// Every key a test may want to change; text() writes them all.
struct ClientToml {
    // Holds the world data ("world-data") and the log ("client.log").
    std::filesystem::path dir;
    std::filesystem::path resources;

    bool networkEnabled = false;
    std::string host = "127.0.0.1";
    int port = 7777;
    bool startLocalServer = false;
    std::string localServerCommand;
    int connectRetryCount = 3;
    int connectRetryDelayMs = 50;

    // [agent]; a relative screenshot directory lies below the client's
    // working directory.
    std::string agentBindHost = "127.0.0.1";
    int agentPort = 7788;
    std::string screenshotDir = "agent-screens";
    int screenshotIntervalMs = 500;

    int width = 320;
    int height = 240;
    bool captureCursor = false;

    // Off by default: tests without sound need no OpenAL device.
    bool audioEnabled = false;

    // 64 x 32 x 64 blocks in grid items of 8 x 8 x 8: 8 x 4 x 8 grid items.
    int gridItemSizeXz = 8;
    int gridItemSizeY = 8;
    int sizeXzBlocks = 64;
    int sizeYBlocks = 32;
    std::string terrainGenerator = "flatGrass";
    // The player's spawn height; the grass sheet lies at y = 0, and a player
    // (10 high) stands on it at 5.5.
    double spawnY = 31.5;

    std::string playerName = "Tester";

    // The repository's resources and the build's server program.
    explicit ClientToml(std::filesystem::path directory);

    std::string text() const;
    // Writes text() to dir / "client.toml" and returns that path.
    std::filesystem::path write() const;
};

#ifdef MOSSGRID_BINARY_DIR
// The client program started in `workDir` with `args`.
std::unique_ptr<ServerProcess> startClient(const std::vector<std::string>& args,
                                           const std::filesystem::path& workDir);
#endif

} // namespace Mossgrid::Test
