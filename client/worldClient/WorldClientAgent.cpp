/*
 * Adapts the world client to the agent controller's interface. Each call either reads or sets the
 * client's state directly or goes through the same client operations that input handling uses.
 * Aiming actions go through the camera raycast in getTargetBlock, so they act on whatever the view
 * currently targets. agentState builds a snapshot: it copies player fields under the world mutex,
 * then camera and target data after that lock is released. agentOptions copies the agent section
 * of the client config into controller options.
 */
#include "client/worldClient/WorldClientAgent.h"

#include "client/agent/BackBufferCapture.h"
#include "client/worldClient/WorldClient.h"

#include <mutex>

namespace Mossgrid::Client {

AgentOptions agentOptions(const ClientConfig& config) {
    AgentOptions options;
    options.bindHost = config.agent.bindHost;
    options.port = config.agent.port;
    options.allowRemote = config.agent.allowRemote;
    const std::string& dir = config.agent.screenshotDir;
    // The config's bytes are rebuilt as a u8string, so std::filesystem::path reads the directory
    // as UTF-8 rather than in the platform's narrow encoding.
    options.screenshotDir = std::filesystem::path(std::u8string(dir.begin(), dir.end()));
    options.screenshotIntervalMs = config.agent.screenshotIntervalMs;
    return options;
}

bool WorldClientAgent::agentCanAct() {
    // All three must hold, so a game that is entered but still lacks its player or controller
    // reports that it cannot act.
    return client->inGame && client->localPlayer != nullptr && client->playerController != nullptr;
}

void WorldClientAgent::agentKey(int glfwKey, bool down) {
    // Scancode and modifiers are passed as 0, and only press or release is sent, never repeat.
    client->passKeyToPlayerController(glfwKey, 0, down ? GLFW_PRESS : GLFW_RELEASE, 0);
}

float WorldClientAgent::agentCameraYaw() {
    return client->cameraYaw();
}

float WorldClientAgent::agentCameraPitch() {
    return client->cameraPitch();
}

void WorldClientAgent::agentSetLook(float yawDegrees, float pitchDegrees) {
    client->setLook(yawDegrees, pitchDegrees);
}

bool WorldClientAgent::agentBlockEditMode() {
    return client->blockEditMode;
}

void WorldClientAgent::agentSetBlockEditMode(bool enabled) {
    client->blockEditMode = enabled;
}

BlockType WorldClientAgent::agentSelectedBlock() {
    return client->blockMenu->selectedType;
}

void WorldClientAgent::agentSelectBlock(BlockType type) {
    client->blockMenu->selectedType = type;
}

void WorldClientAgent::agentPlaceAtTarget(BlockType type) {
    const RaycastResult target = client->getTargetBlock();
    // A ray that hits nothing places nothing; a hit goes through the brush, so one call can fill
    // several cells.
    if (target.hit) {
        client->applyBuildAction(target, type, false);
    }
}

void WorldClientAgent::agentRemoveAtTarget() {
    const RaycastResult target = client->getTargetBlock();
    if (target.hit) {
        // Removal uses the same brush path, writing Empty with the remove flag set.
        client->applyBuildAction(target, BlockType::Empty, true);
    }
}

void WorldClientAgent::agentSetBlock(BlockPos position, BlockType type) {
    // Unlike the target actions, this writes exactly one cell with replace set, without raycast or
    // brush.
    client->requestBlockUpdate(position, type, true);
}

void WorldClientAgent::agentRefill() {
    client->sendToServer([](Net::ClientConnection& server) { server.sendRefill(); });
}

AgentState WorldClientAgent::agentState() {
    AgentState state;
    state.inGame = client->inGame;
    state.networkEnabled = client->config.network.enabled;
    // The connection is the world thread's until the game has been entered.
    if (const Net::ClientConnection* connection = client->gameConnection()) {
        state.connected = true;
        state.playerId = connection->playerSpawn().playerId;
    }
    // The connection fields above are still filled in when there is no player to report.
    if (!state.inGame || client->localPlayer == nullptr) {
        return state;
    }

    AgentPlayerState& player = state.player.emplace();
    {
        // The engine thread moves the player of an offline game.
        std::lock_guard lock(client->guardedWorld.mutex);
        const Player& local = *client->localPlayer;
        player.position = local.position;
        player.speed = local.speed;
        player.onSurface = local.onSurface;
        player.flying = local.flying;
        player.inWater = local.inWater;
    }
    // getTargetBlock locks the world mutex itself, so it runs only after the scoped lock above has
    // been released.
    const RaycastResult target = client->getTargetBlock();
    player.cameraPosition = client->cameraPosition;
    player.cameraFront = client->cameraFront();
    player.cameraYaw = client->cameraYaw();
    player.cameraPitch = client->cameraPitch();
    player.underwaterAmount = client->underwaterFactor;
    player.selectedBlock = client->blockMenu->selectedType;
    player.hit = target.hit;
    player.hitBlock = target.hitBlock;
    player.placeBlock = target.placeBlock;
    player.hitBlockWord = target.block.word;
    player.blockEditMode = client->blockEditMode;
    player.brushRadius = client->brush.radius;
    player.brushOrientation = brushOrientationName(client->brush.orientation);
    player.brushShape = brushShapeName(client->brush.shape);
    return state;
}

FrameImage WorldClientAgent::agentCaptureFrame() {
    return readBackBuffer(client->window);
}

} // namespace Mossgrid::Client
