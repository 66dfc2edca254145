#pragma once

#include "server/config/ServerConfig.h"
#include "server/host/UnsavedReport.h"
#include "util/DirectoryLock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace Mossgrid::Server {

class NetworkServer;
class WorldHost;

// The dedicated server's top object: the configuration, the one event loop
// of the process with its SIGINT/SIGTERM wait, the world host and the
// network server. Everything here runs on the thread that calls run().
class ServerApplication {
public:
    // The lock file in the world-data directory.
    static constexpr const char* WorldDataLockFile = "server.lock";

    // Loads the configuration (writing the default file when it is missing),
    // installs the signal handlers and applies the overrides that are given.
    // Configuration errors propagate unchanged.
    ServerApplication(const std::filesystem::path& configPath, std::optional<bool> survivalEnabled,
                      std::optional<std::int32_t> port, std::optional<std::string> worldData,
                      std::optional<std::string> logFile);
    ~ServerApplication();

    ServerApplication(const ServerApplication&) = delete;
    ServerApplication& operator=(const ServerApplication&) = delete;

    // Starts the world host and the network server, prints the banner and
    // serves until a signal stops the loop; then stops the services again.
    // False when that last stop could not write everything, which it then
    // reports on standard error.
    bool run();

    // How long a stopping server reads on for its clients to close their
    // ends of the connections.
    static constexpr std::chrono::milliseconds SessionLinger{2000};

    // The network server's stop, then the world host's, then the sessions'
    // close; each only when it exists. Returns what the world host could not
    // write. Safe to repeat, with the event loop stopped.
    UnsavedReport stopServices();

    const ServerConfig& configuration() const { return config; }

private:
    void onSignal(const std::error_code& error, int signalNumber);

    ServerConfig config;
    // Held from before anything is written until everything is, so that a
    // second server on the same world data fails without touching it.
    std::optional<Vennick::DirectoryLock> worldDataLock;
    // The event loop and the signal set (declared in that order inside), so
    // that asio stays out of this header.
    struct Loop;
    std::unique_ptr<Loop> loop;
    std::unique_ptr<WorldHost> worldHost;
    std::unique_ptr<NetworkServer> networkServer;
};

} // namespace Mossgrid::Server
