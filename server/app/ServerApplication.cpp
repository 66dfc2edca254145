#include "server/app/ServerApplication.h"

#include "server/config/ServerConfigFile.h"
#include "server/host/WorldHost.h"
#include "server/network/NetworkServer.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/signal_set.hpp>

#include <csignal>
#include <iostream>
#include <stdexcept>

namespace Mossgrid::Server {

struct ServerApplication::Loop {
    asio::io_context ioContext;
    asio::signal_set signals{ioContext};
};

ServerApplication::ServerApplication(const std::filesystem::path& configPath,
                                     std::optional<bool> survivalEnabled, std::optional<std::int32_t> port,
                                     std::optional<std::string> worldData, std::optional<std::string> logFile)
    : config(loadServerConfig(configPath.string())), loop(std::make_unique<Loop>()) {
    loop->signals.add(SIGINT);
    loop->signals.add(SIGTERM);
    if (survivalEnabled) {
        config.survival.enabled = *survivalEnabled;
    }
    if (port) {
        config.network.port = *port;
    }
    if (worldData) {
        config.paths.worldData = *worldData;
    }
    if (logFile) {
        config.paths.logFile = *logFile;
    }
}

ServerApplication::~ServerApplication() {
    // The network server goes before the world host it points to; the
    // signal set and the event loop go after both, and the loop's shutdown
    // releases the last references to the sessions. The world data stays
    // locked until the world host has written its last.
    networkServer.reset();
    worldHost.reset();
    loop.reset();
    worldDataLock.reset();
}

bool ServerApplication::run() {
    // Before anything is written, the log included.
    worldDataLock = Vennick::DirectoryLock::tryLock(config.paths.worldData, WorldDataLockFile);
    if (!worldDataLock) {
        throw std::runtime_error("World data directory '" + config.paths.worldData +
                                 "' is in use by another server");
    }
    // A taken port fails now, not after a new world has been generated, and
    // the port stays this server's while the world is generated.
    asio::ip::tcp::acceptor reserved = NetworkServer::reservePort(loop->ioContext, config);

    worldHost = std::make_unique<WorldHost>(config);
    worldHost->start();

    networkServer =
        std::make_unique<NetworkServer>(loop->ioContext, std::move(reserved), config, worldHost.get());
    networkServer->start();

    loop->signals.async_wait(
        [this](const std::error_code& error, int signalNumber) { onSignal(error, signalNumber); });

    std::cout << "Mossgrid server listening on " << config.network.bindAddress << ":" << config.network.port
              << std::endl;

    loop->ioContext.run();

    const UnsavedReport unsaved = stopServices();
    if (!unsaved.empty()) {
        std::cerr << "Final save incomplete: could not write " << unsaved.describe() << std::endl;
        return false;
    }
    return true;
}

UnsavedReport ServerApplication::stopServices() {
    if (networkServer) {
        networkServer->stop();
    }
    // The clients read the end of their streams and close theirs while the
    // world is saved.
    UnsavedReport unsaved = worldHost ? worldHost->stop() : UnsavedReport{};
    if (networkServer) {
        networkServer->closeSessions(SessionLinger);
    }
    return unsaved;
}

void ServerApplication::onSignal(const std::error_code& error, int signalNumber) {
    if (error) {
        return;
    }
    std::cout << "Stopping server by signal " << signalNumber << std::endl;
    // The clients learn at once; run() saves and closes once the loop is out.
    if (networkServer) {
        networkServer->stop();
    }
    loop->ioContext.stop();
}

} // namespace Mossgrid::Server
