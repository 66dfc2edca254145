// Plants on the world host: the plant step of every tick and the plant
// index's hooks into block updates.

#include "server/host/WorldHost.h"

#include "core/World.h"

namespace Mossgrid::Server {

namespace {

// Radius of the material simulation woken around a block a plant changed.
constexpr std::int32_t plantWakeRadius = 4;

} // namespace

void WorldHost::updatePlants() {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    const auto maxPlants = static_cast<std::size_t>(std::max(0, config.simulation.maxPlantsPerTick));
    plantIndex.update(
        *world, activeRegions,
        [this](const BlockData& block) {
            materialSimulation.activateRegion(block.position, plantWakeRadius);
            queueBlockUpdate(block);
        },
        tickSeconds(), *catalog, maxPlants,
        [this](const BlockPos& position, std::int32_t amount) {
            // Water drunk by plants returns to the air of their region.
            if (config.waterCycle.enabled) {
                waterCycle.addVapor(activeRegions.regionOfBlock(position), static_cast<double>(amount));
            }
        });
}

bool WorldHost::canPlantStandAt(const World& world, const BlockPos& position, BlockType type) const {
    return PlantIndex::canPlantStandAt(world, position, type, *catalog);
}

void WorldHost::onPlantBlockChanged(const BlockData& block) {
    plantIndex.onBlockChanged(block, activeRegions);
}

} // namespace Mossgrid::Server
