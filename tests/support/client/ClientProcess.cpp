/*
 * Builds the text of a client.toml for end-to-end tests from the fields of ClientToml, writes it
 * into the test's directory, and starts the built client program as a child process. A test
 * constructs a ClientToml on its directory, changes the fields it needs, calls write() and hands
 * the returned path to the client through the arguments it passes to startClient. Every path and
 * string field goes through the client's own TOML quoting, so the file is read back under the same
 * rules the client uses for strings.
 */
#include "tests/support/client/ClientProcess.h"

#include "client/app/ClientConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/Resources.h"

#include <sstream>

namespace Mossgrid::Test {

namespace {

// Paths go in as TOML strings through the same quoting as the string fields, using the path's
// native string form.
std::string quoted(const std::filesystem::path& path) {
    return Client::quoteTomlString(path.string());
}

// TOML booleans are the bare words true and false; streaming a bool straight into the
// ostringstream would give 1 or 0.
std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// dir takes the moved path; resources and the local server command start as the repository's
// resources directory and the built server program, and a test may replace either before text()
// runs.
ClientToml::ClientToml(std::filesystem::path directory)
    : dir(std::move(directory)), resources(resourcesDirectory()),
      localServerCommand(serverProgramPath().string()) {}

std::string ClientToml::text() const {
    std::ostringstream out;
    // Keys with no field (title, fullscreen, vsync, bottom_y and the profile uuid) are the same in
    // every file; numbers use the stream's default formatting, so spawnY 31.5 is written as 31.5.
    out << "[paths]\n"
        << "resources = " << quoted(resources) << "\n"
        << "world_data = " << quoted(dir / "world-data") << "\n"
        << "log_file = " << quoted(dir / "client.log") << "\n"
        << "\n[network]\n"
        << "enabled = " << boolText(networkEnabled) << "\n"
        << "host = " << Client::quoteTomlString(host) << "\n"
        << "port = " << port << "\n"
        << "start_local_server = " << boolText(startLocalServer) << "\n"
        << "local_server_command = " << Client::quoteTomlString(localServerCommand) << "\n"
        << "connect_retry_count = " << connectRetryCount << "\n"
        << "connect_retry_delay_ms = " << connectRetryDelayMs << "\n"
        << "\n[agent]\n"
        << "bind_host = " << Client::quoteTomlString(agentBindHost) << "\n"
        << "port = " << agentPort << "\n"
        << "screenshot_dir = " << Client::quoteTomlString(screenshotDir) << "\n"
        << "screenshot_interval_ms = " << screenshotIntervalMs << "\n"
        << "\n[window]\n"
        << "title = \"MossGrid test\"\n"
        << "width = " << width << "\n"
        << "height = " << height << "\n"
        << "fullscreen = false\n"
        << "vsync = false\n"
        << "capture_cursor = " << boolText(captureCursor) << "\n"
        << "\n[audio]\n"
        << "enabled = " << boolText(audioEnabled) << "\n"
        << "\n[world]\n"
        << "grid_item_size_xz = " << gridItemSizeXz << "\n"
        << "grid_item_size_y = " << gridItemSizeY << "\n"
        << "size_xz_blocks = " << sizeXzBlocks << "\n"
        << "size_y_blocks = " << sizeYBlocks << "\n"
        << "bottom_y = 0\n"
        << "terrain_generator = " << Client::quoteTomlString(terrainGenerator) << "\n"
        << "\n[player]\n"
        << "spawn_y = " << spawnY << "\n"
        << "\n[player.profile]\n"
        << "uuid = \"player-0123456789abcdef0123456789abcdef\"\n"
        << "name = " << Client::quoteTomlString(playerName) << "\n";
    return out.str();
}

std::filesystem::path ClientToml::write() const {
    // The file sits in dir beside world-data and client.log, so the paths written into it and the
    // file itself share one directory.
    const std::filesystem::path path = dir / "client.toml";
    TempDir::writeFile(path, text());
    return path;
}

std::unique_ptr<ServerProcess> startClient(const std::vector<std::string>& args,
                                           const std::filesystem::path& workDir) {
    // The client is run through the same ServerProcess wrapper as the server: program path,
    // arguments and working directory are passed on unchanged.
    return std::make_unique<ServerProcess>(clientProgramPath(), args, workDir);
}

} // namespace Mossgrid::Test
