/*
 * Starts a game from the start screen or agent mode and hands the loaded world to the main thread.
 * updateStartup runs each frame and does one of three things: it enters the game once the world
 * thread sets worldReady, reports an error that thread left, or acts on the start screen's pending
 * request. startGame saves the settings and, for a local game, points the in-memory network config
 * at a child server on 127.0.0.1. startWorldThread launches that server, then a thread that
 * connects, or loads or generates an offline world, on a copy of the config. loadWorld swaps the
 * world in under the mutex and moves in the connection before setting worldReady, so enterGame
 * sees both finished.
 */
#include "client/worldClient/WorldClient.h"

#include "client/play/SpawnPosition.h"
#include "client/worldClient/GameStart.h"
#include "core/World.h"
#include "core/WorldLoader.h"
#include "net/ClientLimits.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Mossgrid::Client {

void WorldClient::updateStartup() {
    // exchange(false) consumes the flag, so enterGame runs once per load.
    if (worldReady.exchange(false)) {
        inGame = true;
        enterGame();
        // Cleared here, since a successful worldThreadBody returns without clearing it.
        worldThreadRunning = false;
        gameEntered = true;
        return;
    }

    std::string error;
    {
        std::lock_guard lock(worldThreadErrorMutex);
        // The error is taken and emptied under the mutex, so each failure is reported once.
        error = std::move(worldThreadError);
        worldThreadError.clear();
    }
    if (!error.empty()) {
        // The thread stored the error before clearing worldThreadRunning, so it is at its end and
        // the join is short.
        if (worldThread.joinable()) {
            worldThread.join();
        }
        stopLocalServer();
        reportStartProblem("Could not connect: " + error);
    }
    if (worldThreadRunning || localServer.stopping()) {
        // A local server still saving holds its world and port.
        return;
    }
    // After a game has been entered, requests are taken only while the start screen is shown.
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
        // Edits made on the screen are dropped: its fields go back to the current config.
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
        // Connect and StartLocalGame leave through startGame; only SaveSettings goes on to the
        // save below.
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
        if (localServer.started()) {
            // The file never records a local game: its [network] stays as it was.
            saved.network = fileNetwork;
        }
        ClientConfig::save(configPath, saved);
        // fileNetwork follows what the file now holds, so a later local-game save can restore it.
        fileNetwork = saved.network;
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
    // The saved file records either a remote server or no network. For a local game it keeps
    // network disabled and the earlier host and port.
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
    fileNetwork = config.network;

    if (localGame) {
        // Only after the save does the in-memory config switch to the child server.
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
    // Assigning a new thread to a joinable std::thread would call std::terminate, so any finished
    // earlier thread is joined first.
    if (worldThread.joinable()) {
        worldThread.join();
    }
    worldThreadCancel = false;
    // Clears a ready flag left over from an earlier start.
    worldReady.exchange(false);
    const bool localGame = config.network.enabled && config.network.startLocalServer;
    std::string startingText;
    if (localGame) {
        // Before the child starts: once it runs, a new world's header may appear.
        std::optional<std::filesystem::path> worldData;
        // worldData stays empty when the start did not go through startGame, for example in agent
        // mode.
        if (!localServerCommandLine.empty()) {
            worldData = configDirectory(configPath) / localWorldDataName;
        }
        startingText = localServerStartingText(worldData);
        try {
            // The client must never join a server that is not its own child.
            const std::uint16_t port = checkedPort(config.network.port);
            if (portInUse(port)) {
                throw std::runtime_error("port " + std::to_string(port) +
                                         " is in use by another program (another server?)");
            }
            localServer.start(localServerCommandLine.empty() ? config.network.localServerCommand
                                                             : localServerCommandLine);
        } catch (const std::exception& e) {
            // Returns before any thread exists, so worldThreadRunning stays false and the start
            // screen can take a new request.
            reportStartProblem(std::string("Could not connect: ") + e.what());
            return;
        }
    }
    // Set before the thread exists, so updateStartup takes no new request while this start is
    // under way.
    worldThreadRunning.exchange(true);
    startup->setConnecting(true);
    startup->statusText = startingText;
    try {
        // The thread works on a copy: the main thread may change the
        // configuration meanwhile (the start screen's settings).
        worldThread = std::thread([this, startConfig = config] { worldThreadBody(startConfig); });
    } catch (...) {
        // If the thread cannot be created, the flags are undone and the error passed on.
        worldThreadRunning = false;
        startup->setConnecting(false);
        throw;
    }
}

void WorldClient::worldThreadBody(const ClientConfig& startConfig) {
    // The connection stays with this thread until the world is handed over,
    // so that the main thread never sees it half made; a failed start ends it
    // here (the main thread stops the local server).
    std::unique_ptr<Net::ClientConnection> newConnection;
    std::string failure;
    try {
        // With the network disabled, newConnection stays null and loadWorld builds an offline
        // world.
        if (startConfig.network.enabled) {
            const std::uint16_t port = checkedPort(startConfig.network.port);
            if (startConfig.network.startLocalServer) {
                newConnection = connectToLocalServer(startConfig, port);
            } else {
                newConnection = std::make_unique<Net::ClientConnection>(
                    "mossgrid-client", helloProfile(startConfig.player.profile));
                // Retry count and delay come from the config. worldThreadCancel lets stopThreads
                // cut the handshake short.
                newConnection->connect(startConfig.network.host, port, startConfig.network.connectRetryCount,
                                       startConfig.network.connectRetryDelayMs,
                                       {handshakeTimeout, &worldThreadCancel, wholeHandshakeTimeout});
            }
            std::cout << "connected to server " << newConnection->serverName()
                      << ", protocol=" << newConnection->serverProtocolVersion()
                      << ", snapshot gridItems=" << newConnection->initialSnapshotCount()
                      << ", blocks=" << newConnection->initialBlockCount() << std::endl;
        }
        loadWorld(startConfig, std::move(newConnection));
        return;
    } catch (const std::exception& e) {
        // A non-std exception leaves failure empty, and it becomes "Unknown error" below.
        failure = e.what();
    } catch (...) {
    }
    if (failure.empty()) {
        failure = "Unknown error";
    }
    newConnection.reset();
    {
        std::lock_guard lock(worldThreadErrorMutex);
        // Written before worldThreadRunning is cleared, so once updateStartup sees the thread
        // idle, the error is already there.
        worldThreadError = failure;
    }
    worldThreadRunning = false;
}

std::unique_ptr<Net::ClientConnection> WorldClient::connectToLocalServer(const ClientConfig& startConfig,
                                                                         std::uint16_t port) {
    std::unique_ptr<Net::ClientConnection> joined;
    // The game starts soon after the server listens, whatever the configured delay.
    const auto pause =
        std::chrono::milliseconds(std::clamp(startConfig.network.connectRetryDelayMs, 20, 250));
    localServer.waitUntilListening(
        port,
        [&] {
            joined = std::make_unique<Net::ClientConnection>("mossgrid-client",
                                                             helloProfile(startConfig.player.profile));
            // Each attempt connects once with no retry delay; the pause and the cancel flag go to
            // waitUntilListening.
            joined->connect(startConfig.network.host, port, 1, 0,
                            {handshakeTimeout, &worldThreadCancel, wholeHandshakeTimeout});
        },
        pause, worldThreadCancel);
    return joined;
}

void WorldClient::loadWorld(const ClientConfig& startConfig,
                            std::unique_ptr<Net::ClientConnection> newConnection) {
    std::unique_ptr<World> world;
    if (newConnection) {
        const Net::WorldInfo& info = newConnection->worldInfo();
        // The connection has checked the world and its grid items already.
        const GridConfig grid = Net::checkedServerGrid(info);
        // The spawn is checked before any world memory is set aside.
        checkSpawn(newConnection->playerSpawn());
        world = std::make_unique<World>(grid, info.yOffset);
        // Each snapshot is freed once the world has its copy: the initial
        // state may come to hundreds of megabytes.
        for (Net::GridItemSnapshot& snapshot : newConnection->takeInitialSnapshots()) {
            world->setGridItem(GridItemPos(snapshot.gridX, snapshot.gridY, snapshot.gridZ), snapshot.blocks);
            snapshot.blocks = {};
        }
        const Net::PlayerSpawn& spawn = newConnection->playerSpawn();
        auto player = std::make_unique<Player>(spawn.playerId);
        player->position = Gl::Point(spawn.x, spawn.y, spawn.z);
        // release() hands over the raw pointer, so the unique_ptr no longer deletes the player.
        world->addObject(player.release());
        std::cerr << "network world config: " << grid
                  << "; snapshots=" << newConnection->initialSnapshotCount()
                  << "; blocks=" << newConnection->initialBlockCount() << std::endl;
    } else {
        WorldLoader loader(startConfig.paths.worldData, catalog.get());
        world = loader.loadWorld();
        if (world) {
            // The loaded world reports its changes to the saver from now on.
            world->setListener(worldSaver.get());
            // The stored player is replaced by one at the configured spawn.
            std::vector<DynamicObject*> stored;
            // Objects are collected first, so none is removed while forEachObject walks them.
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
        // Not inside the ground: the configured height need not suit the terrain.
        player->position = freeSpawnPosition(*world, *player,
                                             Gl::Point(static_cast<float>(startConfig.player.spawnX),
                                                       static_cast<float>(startConfig.player.spawnY),
                                                       static_cast<float>(startConfig.player.spawnZ)));
        world->addObject(player.release());
    }

    // A start called off during the load throws. worldThreadBody then reports it, and the world is
    // never handed over.
    if (worldThreadCancel) {
        throw std::runtime_error("The game start was called off");
    }
    {
        std::lock_guard lock(guardedWorld.mutex);
        guardedWorld.world.swap(world);
        world.reset();
        // The world and localPlayer change in the same locked step, so no reader pairs the new
        // world with the old player.
        localPlayer = guardedWorld.world->getPlayer();
    }
    connection = std::move(newConnection);
    // The connection is in place before the flag is set, so the main thread sees it once
    // worldReady is true.
    worldReady.exchange(true);
}

void WorldClient::enterGame() {
    {
        std::lock_guard lock(guardedWorld.mutex);
        // Debug info gets the mutex along with the player, so it can lock before reading the
        // player.
        debugInfo->setPlayer(localPlayer, &guardedWorld.mutex);
        // Meshes of a world played before would pass for this one's.
        meshCache->clear();
    }
    playerController = std::make_unique<PlayerController>(*logger, localPlayer, [] { return glfwGetTime(); });
    playerController->setCamera(cameraFront(), cameraUp);
    if (isOfflineGame()) {
        // The offline engine and saver start only on entering an offline game.
        // offlineThreadsStarted tells stopThreads to flush.
        worldEngine->start();
        worldSaver->start();
        offlineThreadsStarted = true;
    }
    splash->visible = false;
    startup->visible = false;
    setCursorCaptured(config.window.captureCursor);
}

} // namespace Mossgrid::Client
