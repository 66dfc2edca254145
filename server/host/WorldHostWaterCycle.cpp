// The world host's side of the water cycle: its configuration and the water
// handed to it by the block-update queue and the material simulation.

#include "server/host/WorldHost.h"

namespace Mossgrid::Server {

WaterCycleConfig WorldHost::waterCycleConfig() const {
    return makeWaterCycleConfig(config.waterCycle);
}

void WorldHost::notifyWaterCycle(const BlockData& block) {
    waterCycle.onBlockChanged(block);
}

void WorldHost::onMaterialEvaporation(const BlockPos& position, std::int32_t amount) {
    if (config.waterCycle.enabled) {
        waterCycle.addVapor(activeRegions.regionOfBlock(position), static_cast<double>(amount));
    }
}

} // namespace Mossgrid::Server
