#include "client/worldClient/WorldClient.h"

#include "client/app/StopSignal.h"
#include "core/World.h"

#include <iostream>

namespace Mossgrid::Client {

namespace {

constexpr const char* savingText = "Saving the local world...";

} // namespace

std::string WorldClient::lostConnectionReason() {
    if (!inGame || isOfflineGame()) {
        return {};
    }
    // The child's end says more than the connection's, which it brings about.
    if (std::string report = localServer.exitReport(); !report.empty()) {
        return report;
    }
    // The connection's own reason comes first: a send that failed on a lost
    // connection only echoes it.
    if (connection && !connection->isRunning()) {
        const std::string error = connection->lossReason();
        if (!error.empty()) {
            return error;
        }
    }
    if (connectionLost) {
        return connectionLostReason;
    }
    if (connection && !connection->isRunning()) {
        return "The connection was closed";
    }
    return {};
}

void WorldClient::checkConnection() {
    const std::string reason = lostConnectionReason();
    if (!reason.empty()) {
        endGame("Connection lost: " + reason);
    }
}

void WorldClient::endGame(const std::string& message) {
    inGame = false;
    gameEntered = false;
    setCursorCaptured(false);
    if (connection) {
        connection->close();
        connection.reset();
    }
    connectionLost = false;
    connectionLostReason.clear();
    playerController.reset();
    {
        std::lock_guard lock(guardedWorld.mutex);
        debugInfo->setPlayer(nullptr, nullptr);
        localPlayer = nullptr;
        guardedWorld.world.reset();
        meshCache->clear();
    }
    remotePlayers.clear();
    remotePlayerPoses.clear();
    pendingGridItems.clear();
    pendingBlockUpdates.clear();
    weather = Net::WeatherUpdate();
    dayCycle = DayCycleState();
    // What the last server sent must not reach the next game.
    serverData = makeServerDataApplier();
    survivalHud->setStatus(Net::SurvivalStatus());
    // The start screen shows alone, as at the client's start: the game's
    // windows open only through in-game keys, which it does not take.
    survivalHud->visible = false;
    targetInfo->clear();
    blockMenu->visible = false;
    debugInfo->visible = false;
    help->visible = false;
    console->visible = false;
    blockEditMode = false;
    startup->settingsMode = false;
    startup->connecting = false;
    startup->visible = !agentMode;
    if (!message.empty()) {
        reportStartProblem(message);
    }
    stopLocalServer();
}

void WorldClient::reportStartProblem(const std::string& message) {
    startup->setError(message);
    if (!agentMode) {
        return;
    }
    splash->visible = false;
    std::cerr << message << std::endl;
    logger->log(Vennick::LogEvent, "WorldClient", [&](std::ostream& out) { out << message; });
}

void WorldClient::stopLocalServer() {
    localServer.requestStop();
    if (localServer.stopping() && agentMode) {
        std::cerr << savingText << std::endl;
    }
}

void WorldClient::updateServerStop() {
    if (!localServer.stopping()) {
        return;
    }
    if (localServer.updateStop()) {
        // No other game may start meanwhile: the server holds its world and port.
        startup->connecting = true;
        startup->statusText = savingText;
        return;
    }
    startup->connecting = false;
    startup->statusText.clear();
    if (closeAfterServerStop) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

bool WorldClient::closeNow() {
    const int signals = stopSignalCount();
    if (signals != stopSignalsSeen) {
        stopSignalsSeen = signals;
        if (closeAfterServerStop) {
            // A second request: the server, already asked to stop, finishes by itself.
            return true;
        }
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    if (!glfwWindowShouldClose(window)) {
        return false;
    }
    if (closeAfterServerStop) {
        // Closed once the server has ended, or closed again meanwhile.
        return true;
    }
    // The local server is the main thread's only once the game was entered;
    // a start under way is called off at once.
    const bool saving = localServer.stopping() || (gameEntered && localServer.started());
    if (!saving) {
        return true;
    }
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    closeAfterServerStop = true;
    if (gameEntered) {
        endGame("");
    }
    if (!localServer.stopping()) {
        // It had ended already: nothing to wait for.
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        return true;
    }
    startup->visible = !agentMode;
    return false;
}

} // namespace Mossgrid::Client
