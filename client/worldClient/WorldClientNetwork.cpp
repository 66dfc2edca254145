/*
 * Links the client's state to the server-data applier. makeServerDataApplier gives it raw pointers
 * to the guarded world, players, pending queues, weather, day cycle and console, plus callbacks
 * and a glfwGetTime clock. The applier must not outlive the client. Each online frame,
 * applyNetworkUpdates feeds the connection's pending data through it.
 */
#include "client/worldClient/WorldClient.h"

namespace Mossgrid::Client {

std::unique_ptr<ServerDataApplier> WorldClient::makeServerDataApplier() {
    ServerDataTargets targets;
    targets.world = &guardedWorld;
    targets.localPlayer = &localPlayer;
    targets.remotePlayers = &remotePlayers;
    targets.pendingGridItems = &pendingGridItems;
    targets.pendingBlockUpdates = &pendingBlockUpdates;
    targets.weather = &weather;
    targets.dayCycle = &dayCycle;
    targets.console = console.get();
    targets.showSurvival = [this](const Net::SurvivalStatus& status) {
        survivalHud->setStatus(status);
        debugInfo->setStatus(status);
    };
    targets.writeBlock = [this](World& world, const BlockPos& position, const BlockData& block) {
        applyBlockUpdate(world, position, block);
    };
    targets.gridItemWritten = [this](const World& world, const GridItemPos& position) {
        // A written grid item marks the meshes around it as stale.
        invalidateMeshesAround(world, position);
    };
    return std::make_unique<ServerDataApplier>(
        std::move(targets), [] { return glfwGetTime(); }, logger.get());
}

void WorldClient::applyNetworkUpdates() {
    if (!connection) {
        return;
    }
    ConnectionDataSource source(*connection);
    serverData->applyAll(source);
}

float WorldClient::currentDayFraction() const {
    // Uses the same glfwGetTime clock that is handed to the applier.
    return dayFraction(dayCycle, glfwGetTime());
}

} // namespace Mossgrid::Client
