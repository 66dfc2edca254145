/*
 * Runs the client's frame loop. Each frame() call measures the time step and runs the agent,
 * startup, connection and server-stop checks. It then either steps the offline simulation and
 * player, or applies server updates and sends input at a fixed interval, before drawing and
 * polling window events. renderFrame clears to the sky colour, draws voxels while holding the
 * world mutex, then draws overlays and the GUI. An error left in callbackError is rethrown after
 * polling, on the main thread. stopThreads cancels and joins the world thread, then stops, joins
 * and, if offline threads ran, flushes the saver and engine.
 */
#include "client/worldClient/WorldClient.h"

#include "client/app/Profiler.h"

#include <chrono>
#include <utility>

namespace Mossgrid::Client {

// Threads are stopped on both a normal and a throwing exit. A still-joinable std::thread destroyed
// with the client would call std::terminate.
void WorldClient::run() {
    try {
        glEnable(GL_DEPTH_TEST);
        // In agent mode the world thread starts at once, and the splash stays up until enterGame
        // hides it.
        if (agentMode) {
            splash->visible = true;
            startWorldThread();
        }
        mainLoop();
    } catch (...) {
        stopThreads();
        throw;
    }
    stopThreads();
}

void WorldClient::mainLoop() {
    // frame() decides: a close may first wait for the local server's save.
    while (frame()) {
    }
}

bool WorldClient::frame() {
    const double now = glfwGetTime();
    // glfwGetTime counts seconds, so frames at 10.000 and 10.016 give a frameDelta of 0.016.
    frameDelta = now - frameTime;
    frameTime = now;

    if (agentController) {
        agentController->processPending();
    }
    updateStartup();
    checkConnection();
    updateServerStop();
    // Checked after updateServerStop, so a close can wait for the local server. Returning false
    // ends mainLoop.
    if (closeNow()) {
        return false;
    }

    if (inGame) {
        if (isOfflineGame()) {
            // The player update runs under the world mutex, since other code reaches the world
            // through guardedWorld.
            updateMoistureSimulation(now);
            std::lock_guard lock(guardedWorld.mutex);
            playerController->update(now);
        } else {
            applyNetworkUpdates();
            // Input is throttled: with an interval of 0.05 s and a last send at 10.00, the next
            // send happens on the first frame at or after 10.05.
            if (gameConnection() != nullptr && now - lastInputSendTime >= inputSendInterval) {
                Net::InputCommand input;
                input.playerId = connection->playerSpawn().playerId;
                input.movementFlags = playerController->flags();
                input.yaw = cameraYaw();
                input.pitch = cameraPitch();
                sendToServer([&](Net::ClientConnection& server) { server.sendInput(input); });
                // Advanced even when the send failed; sendToServer has then already marked the
                // connection lost.
                lastInputSendTime = now;
            }
        }
        std::lock_guard lock(guardedWorld.mutex);
        if (localPlayer != nullptr) {
            // The camera sits half the player's height above its position; a height of 1.8 puts it
            // 0.9 higher.
            cameraPosition = localPlayer->position + Gl::Vector(0.0f, localPlayer->getSize().y * 0.5f, 0.0f);
        }
    }

    draw();
    glfwPollEvents();
    if (callbackError) {
        // exchange empties callbackError before the rethrow, so the same error cannot surface
        // again on a later frame.
        std::rethrow_exception(std::exchange(callbackError, nullptr));
    }
    return true;
}

void WorldClient::draw() {
    MOSSGRID_PROFILE_BLOCK("draw");
    const auto start = std::chrono::steady_clock::now();
    renderFrame();
    // Draw time is only measured while debug info shows. 16500 µs is recorded as 16.5 ms.
    if (debugInfo->visible) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        debugInfo->addDrawTime(static_cast<float>(micros.count()) / 1000.0f);
    }
    // Screenshots read the back buffer: after the swap it is undefined (and
    // under a virtual display the front buffer reads back black).
    if (agentController) {
        agentController->afterFrame(frameTime);
    }
    glfwSwapBuffers(window);
}

void WorldClient::renderFrame() {
    if (inGame) {
        std::lock_guard lock(guardedWorld.mutex);
        // Updated first, so the audio and computeEnvironment below both use this frame's value.
        updateUnderwaterFactor(*guardedWorld.world);
        if (audio) {
            audio->update(*guardedWorld.world, cameraPosition, weather, underwaterFactor, frameDelta);
        }
    }

    const SkyEnvironment environment = computeEnvironment();
    glClearColor(environment.skyColor.r, environment.skyColor.g, environment.skyColor.b, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (inGame) {
        std::lock_guard lock(guardedWorld.mutex);
        MOSSGRID_PROFILE_BLOCK("Drawing voxels");
        drawVoxels(*guardedWorld.world, environment);
    }
    if (inGame) {
        const RaycastResult target = getTargetBlock();
        drawBuildPreview(target);
        drawUnderwaterOverlay();
        drawCrosshair();
        updateTargetInfo(target);
    }
    if (!inGame) {
        // Outside a game the target info is cleared every frame, so no stale block details stay on
        // screen.
        targetInfo->clear();
    }

    // Rendered last, so the GUI lies over everything drawn before it.
    gui->render();
}

void WorldClient::drawCrosshair() {
    Client::drawCrosshair(*osdProgram, *crosshair);
}

void WorldClient::stopThreads() {
    // Set before joining: the world thread's handshake and wait for the local server watch this
    // flag, so the join need not wait for them to time out.
    worldThreadCancel = true;
    if (worldThread.joinable()) {
        worldThread.join();
    }
    // Both stop flags are set before either join, so the two threads wind down together. The flush
    // comes only after both have ended.
    if (worldSaver && worldEngine) {
        worldSaver->stopRequested = true;
        worldEngine->stopRequested = true;
        worldSaver->join();
        worldEngine->join();
        // The saver writes about once a second; what changed since its last
        // write must not be lost with the client.
        if (offlineThreadsStarted) {
            worldSaver->flush();
        }
    }
}

Net::ClientConnection* WorldClient::gameConnection() const {
    // Null outside a game, even while the world thread holds a connection it has not handed over.
    return inGame ? connection.get() : nullptr;
}

bool WorldClient::sendToServer(const std::function<void(Net::ClientConnection&)>& send) {
    Net::ClientConnection* server = gameConnection();
    // Once the connection is marked lost, every later send is refused without touching it.
    if (server == nullptr || connectionLost) {
        return false;
    }
    try {
        send(*server);
        return true;
    } catch (const std::system_error& e) {
        reportConnectionLost(e);
        return false;
    }
}

void WorldClient::reportConnectionLost(const std::system_error& error) {
    // Only the first failure's reason is kept; later errors do not overwrite it.
    if (connectionLost) {
        return;
    }
    connectionLost = true;
    connectionLostReason = error.what();
}

} // namespace Mossgrid::Client
