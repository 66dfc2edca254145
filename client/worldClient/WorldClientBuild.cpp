// Building: what the camera aims at, the brush's cells, block requests
// offline and through a server, and the offline water and moisture step.

#include "client/worldClient/WorldClient.h"

#include "client/play/BlockEdits.h"

#include <mutex>
#include <optional>

namespace Mossgrid::Client {

// Returns a default result that hits nothing when no game is running.
RaycastResult WorldClient::getTargetBlock() {
    if (!inGame) {
        return {};
    }
    std::lock_guard lock(guardedWorld.mutex);
    if (!guardedWorld.world) {
        return {};
    }
    // The ray is bounded by buildReach and sampled every buildRayStep, from the eye along the view
    // direction.
    return raycastBlocks(*guardedWorld.world, cameraPosition, cameraFront(), buildReach, buildRayStep);
}

std::vector<BlockPos> WorldClient::brushPositions(const RaycastResult& target, bool remove) const {
    // The client's current brush settings decide the shape, size and orientation of the returned
    // cells.
    return Client::brushPositions(brush, target, remove);
}

std::vector<BlockPos> WorldClient::buildPreviewPositions() {
    // Outside edit mode no cells are previewed; otherwise it previews the cells a placement would
    // fill.
    if (!blockEditMode) {
        return {};
    }
    return brushPositions(getTargetBlock(), false);
}

void WorldClient::applyBuildAction(const RaycastResult& target, BlockType type, bool remove) {
    for (const BlockPos& position : brushPositions(target, remove)) {
        // Each brush cell is requested separately with replace false, so each cell may be accepted
        // or refused on its own.
        requestBlockUpdate(position, type, false);
    }
}

void WorldClient::requestBlockUpdate(const BlockPos& position, BlockType type, bool replace) {
    if (config.network.enabled) {
        // Only the main thread moves the player of a server-backed game.
        if (localPlayer != nullptr) {
            sendToServer([&](Net::ClientConnection& server) {
                sendBlockRequest(server, *logger, *localPlayer, position, type, replace);
            });
        }
        return;
    }
    std::lock_guard lock(guardedWorld.mutex);
    if (!guardedWorld.world) {
        return;
    }
    World& world = *guardedWorld.world;
    // Offline, offlineRequestWrites decides whether the cell may take the new type before the
    // world is changed.
    if (offlineRequestWrites(world, position, type, replace)) {
        applyBlockUpdate(world, position, BlockData(position, type));
    }
}

void WorldClient::updateMoistureSimulation(double now) {
    // stepIfDue runs the simulation only when its timer says so; each changed block invalidates
    // the meshes around it so the change gets redrawn.
    moistureStepTimer.stepIfDue(now, guardedWorld, materialSimulation, *catalog,
                                [this](const BlockData& changed) {
                                    // Runs inside the step, under the world mutex.
                                    meshCache->invalidateAroundBlock(*guardedWorld.world, changed.position);
                                });
}

void WorldClient::updateTargetInfo(const RaycastResult& target) {
    std::optional<BlockData> below;
    const WorldClass* type = target.hit ? catalog->find(target.block.type()) : nullptr;
    // Only block types with a plant need the block beneath them, which stays empty when the ray
    // misses.
    if (type != nullptr && type->hasPlant()) {
        const BlockPos under(target.hitBlock.x, target.hitBlock.y - 1, target.hitBlock.z);
        std::lock_guard lock(guardedWorld.mutex);
        // A cell outside the world leaves below empty instead of being read.
        if (guardedWorld.world && guardedWorld.world->containsBlock(under)) {
            below = guardedWorld.world->getBlock(under);
        }
    }
    targetInfo->update(target, below);
}

} // namespace Mossgrid::Client
