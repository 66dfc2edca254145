#include "client/worldClient/WorldClient.h"

#include "client/worldClient/GameStart.h"
#include "core/World.h"
#include "core/WorldLoader.h"

#include <iostream>
#include <vector>

namespace Mossgrid::Client {

void WorldClient::updateStartup() {
    if (worldReady.exchange(false)) {
        inGame = true;
        enterGame();
        worldThreadRunning = false;
        gameEntered = true;
        return;
    }

    std::string error;
    {
        std::lock_guard lock(worldThreadErrorMutex);
        error = std::move(worldThreadError);
        worldThreadError.clear();
    }
    if (!error.empty()) {
        if (worldThread.joinable()) {
            worldThread.join();
        }
        startup->setError("Could not connect: " + error);
    }
    if (worldThreadRunning) {
        return;
    }
    if (gameEntered && !startup->visible) {
        return;
    }
    const std::optional<StartupRequest> request = startup->takePendingAction();
    if (!request) {
        return;
    }

    switch (request->action) {
    case StartupAction::Quit:
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        return;
    case StartupAction::BackToGame:
        startup->reloadFromConfig(config);
        startup->visible = false;
        setCursorCaptured(config.window.captureCursor);
        return;
    case StartupAction::SaveSettings:
    case StartupAction::Connect:
    case StartupAction::StartLocalGame:
        break;
    }
    try {
        if (request->action != StartupAction::SaveSettings) {
            startGame(*request);
            return;
        }
        config.network.host = request->host;
        config.network.port = request->port;
        config.player.profile.name = request->playerName;
        config.window.fullscreen = request->fullscreen;
        config.audio.masterVolume = request->masterVolume;
        config.localGame.survivalEnabled = request->localSurvival;
        ClientConfig saved = config;
        if (localServer) {
            // The file never records a local game.
            saved.network.enabled = false;
            saved.network.startLocalServer = false;
        }
        ClientConfig::save(configPath, saved);
        setFullscreen(config.window.fullscreen);
        applyAudioSettings();
        startup->visible = false;
        setCursorCaptured(config.window.captureCursor);
    } catch (const std::exception& e) {
        startup->setError(std::string("Could not save settings: ") + e.what());
    }
}

void WorldClient::startGame(const StartupRequest& request) {
    const bool localGame = request.action == StartupAction::StartLocalGame;
    config.network.enabled = !localGame;
    config.network.startLocalServer = false;
    if (!localGame) {
        config.network.host = request.host;
        config.network.port = request.port;
    }
    config.localGame.survivalEnabled = request.localSurvival;
    config.player.profile.name = request.playerName;
    config.window.fullscreen = request.fullscreen;
    config.audio.masterVolume = request.masterVolume;
    ClientConfig::save(configPath, config);

    if (localGame) {
        config.network.enabled = true;
        config.network.startLocalServer = true;
        config.network.host = "127.0.0.1";
        config.network.port = request.port;
        localServerCommandLine =
            Client::localServerCommandLine(config.network.localServerCommand, configDirectory(configPath),
                                           request.port, request.localSurvival);
    }
    setFullscreen(config.window.fullscreen);
    applyAudioSettings();
    startWorldThread();
}

void WorldClient::startWorldThread() {
    if (worldThread.joinable()) {
        worldThread.join();
    }
    worldThreadCancel = false;
    worldThreadRunning.exchange(true);
    worldReady.exchange(false);
    startup->setConnecting(true);
    try {
        // The thread works on a copy: the main thread may change the
        // configuration meanwhile (the start screen's settings).
        worldThread = std::thread([this, startConfig = config, commandLine = localServerCommandLine] {
            worldThreadBody(startConfig, commandLine);
        });
    } catch (...) {
        worldThreadRunning = false;
        startup->setConnecting(false);
        throw;
    }
}

void WorldClient::worldThreadBody(const ClientConfig& startConfig, const std::string& serverCommandLine) {
    // Both stay with this thread until the world is handed over, so that the
    // main thread never sees them half made; a failed start ends them here.
    std::unique_ptr<LocalServerProcess> newServer;
    std::unique_ptr<Net::ClientConnection> newConnection;
    std::string failure;
    try {
        if (startConfig.network.enabled) {
            const std::uint16_t port = checkedPort(startConfig.network.port);
            if (startConfig.network.startLocalServer) {
                newServer = std::make_unique<LocalServerProcess>();
                newServer->start(serverCommandLine.empty() ? startConfig.network.localServerCommand
                                                           : serverCommandLine);
            }
            newConnection = std::make_unique<Net::ClientConnection>("mossgrid-client",
                                                                    helloProfile(startConfig.player.profile));
            newConnection->connect(startConfig.network.host, port, startConfig.network.connectRetryCount,
                                   startConfig.network.connectRetryDelayMs,
                                   {handshakeTimeout, &worldThreadCancel, wholeHandshakeTimeout});
            std::cout << "connected to server " << newConnection->serverName()
                      << ", protocol=" << newConnection->serverProtocolVersion()
                      << ", snapshot gridItems=" << newConnection->initialSnapshotCount()
                      << ", blocks=" << newConnection->initialBlockCount() << std::endl;
        }
        loadWorld(startConfig, std::move(newConnection), std::move(newServer));
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
    }
    if (failure.empty()) {
        failure = "Unknown error";
    }
    newConnection.reset();
    newServer.reset();
    {
        std::lock_guard lock(worldThreadErrorMutex);
        worldThreadError = failure;
    }
    worldThreadRunning = false;
}

void WorldClient::loadWorld(const ClientConfig& startConfig,
                            std::unique_ptr<Net::ClientConnection> newConnection,
                            std::unique_ptr<LocalServerProcess> newServer) {
    std::unique_ptr<World> world;
    if (newConnection) {
        const Net::WorldInfo& info = newConnection->worldInfo();
        const GridConfig grid = checkedServerGrid(info);
        checkInitialSnapshots(grid, newConnection->initialSnapshots());
        checkSpawn(newConnection->playerSpawn());
        world = std::make_unique<World>(grid, info.yOffset);
        for (const Net::GridItemSnapshot& snapshot : newConnection->initialSnapshots()) {
            world->setGridItem(GridItemPos(snapshot.gridX, snapshot.gridY, snapshot.gridZ), snapshot.blocks);
        }
        const Net::PlayerSpawn& spawn = newConnection->playerSpawn();
        auto player = std::make_unique<Player>(spawn.playerId);
        player->position = Gl::Point(spawn.x, spawn.y, spawn.z);
        world->addObject(player.release());
        std::cerr << "network world config: " << grid
                  << "; snapshots=" << newConnection->initialSnapshotCount()
                  << "; blocks=" << newConnection->initialBlockCount() << std::endl;
    } else {
        WorldLoader loader(startConfig.paths.worldData, catalog.get());
        world = loader.loadWorld();
        if (world) {
            world->setListener(worldSaver.get());
            // The stored player is replaced by one at the configured spawn.
            std::vector<DynamicObject*> stored;
            world->forEachObject([&stored](DynamicObject* object) { stored.push_back(object); });
            for (DynamicObject* object : stored) {
                world->removeObject(object);
                delete object;
            }
        } else {
            const GridConfig grid = offlineGridConfig(startConfig.world);
            std::cerr << "grid volume" << grid.slotCount() << std::endl;
            world = std::make_unique<World>(grid, startConfig.world.bottomY);
            // Attached first, so that every generated grid item gets saved.
            world->setListener(worldSaver.get());
            terrainGenerators->get(startConfig.world.terrainGenerator)
                .run(world.get(), catalog.get(), grid.gridWidth, grid.gridHeight, grid.gridWidth);
        }
        std::cerr << "config: " << world->getGridConfig() << std::endl;
        auto player = std::make_unique<Player>(1);
        player->position = Gl::Point(static_cast<float>(startConfig.player.spawnX),
                                     static_cast<float>(startConfig.player.spawnY),
                                     static_cast<float>(startConfig.player.spawnZ));
        world->addObject(player.release());
    }

    if (worldThreadCancel) {
        throw std::runtime_error("The game start was called off");
    }
    {
        std::lock_guard lock(guardedWorld.mutex);
        guardedWorld.world.swap(world);
        world.reset();
        localPlayer = guardedWorld.world->getPlayer();
    }
    connection = std::move(newConnection);
    localServer = std::move(newServer);
    worldReady.exchange(true);
}

void WorldClient::enterGame() {
    {
        std::lock_guard lock(guardedWorld.mutex);
        debugInfo->setPlayer(localPlayer, &guardedWorld.mutex);
        // Meshes of a world played before would pass for this one's.
        meshCache->clear();
    }
    playerController = std::make_unique<PlayerController>(*logger, localPlayer, [] { return glfwGetTime(); });
    playerController->setCamera(cameraFront(), cameraUp);
    if (isOfflineGame()) {
        worldEngine->start();
        worldSaver->start();
        offlineThreadsStarted = true;
    }
    splash->visible = false;
    startup->visible = false;
    setCursorCaptured(config.window.captureCursor);
}

} // namespace Mossgrid::Client
