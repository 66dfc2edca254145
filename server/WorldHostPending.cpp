// Stand-ins for the world host's operations whose simulations are not built
// yet: each does nothing or reports that nothing is available. Every body
// moves to its own source when its owner builds it.

#include "server/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"

#include <utility>

namespace Mossgrid::Server {

// --- state files

void WorldHost::loadPlayerStates() {}
void WorldHost::savePlayerStates() {}
void WorldHost::saveActivePlayerStates() {}
void WorldHost::loadPlantStates() {}
void WorldHost::savePlantStates() {}

// --- players

bool WorldHost::restorePlayerState(const World&, const Player&, const std::string&, Gl::Point&, HydrationState&) {
    return false;
}

void WorldHost::rememberPlayerState(const std::string&, const Gl::Point&, const HydrationState&) {}

// --- block updates

// The placement rule for plants until the plant index owns it: inside the
// world, a plant type, an empty cell, soil right below.
bool WorldHost::canPlantStandAt(const World& world, const BlockPos& p, BlockType type) const {
    const auto inside = [&world](const BlockPos& q) {
        return Gl::Point{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)}.isInside(
            world.getBounds());
    };
    if (!inside(p) || !catalog->get(type).hasPlant() || !world.getBlock(p).isEmpty()) {
        return false;
    }
    const BlockPos below(p.x, p.y - 1, p.z);
    return inside(below) && world.getBlock(below).type() == BlockType::Soil;
}

void WorldHost::onPlantBlockChanged(const BlockData&) {}

// --- survival and chat

Net::SurvivalStatus WorldHost::createSurvivalStatus(std::uint32_t) {
    return {};
}

void WorldHost::addChatMessage(std::uint32_t, const std::string&) {}

std::vector<Net::ChatMessage> WorldHost::takeChatMessages() {
    std::lock_guard<std::mutex> lock(chatMutex);
    return std::exchange(pendingChat, {});
}

// --- tick steps

void WorldHost::updatePlayerSurvival() {}
void WorldHost::updatePersistence() {}
void WorldHost::updatePlants() {}

} // namespace Mossgrid::Server
