// Survival on the world host: the per-tick thirst step over all players, the
// status sent to clients, and refilling a pack from the water in view.

#include "server/host/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"
#include "server/simulation/HydrationRefill.h"
#include "server/simulation/SurvivalUpdater.h"

#include <chrono>
#include <cmath>

namespace Mossgrid::Server {

namespace {

// Radius of the material simulation woken around a lowered water block.
constexpr std::int32_t refillWakeRadius = 4;

RefillOutcome unavailable(const char* message) {
    RefillOutcome outcome;
    outcome.message = message;
    return outcome;
}

} // namespace

void WorldHost::updatePlayerSurvival() {
    // Real time, not the tick period: a late tick must not slow thirst down.
    const auto now = survivalUpdater.now();
    const double dt =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastSurvivalUpdate).count()) /
        1e9;
    lastSurvivalUpdate = now;

    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(survivalMutex);
    world->forEachObject([&](DynamicObject* object) {
        auto* player = dynamic_cast<Player*>(object);
        if (player == nullptr) {
            return;
        }
        const auto flags = inputFlags.find(player->id);
        const HydrationStepResult result =
            survivalUpdater.updatePlayer(*player, flags == inputFlags.end() ? 0u : flags->second, dt);
        // What a player drinks goes back to the air of its region.
        if (config.waterCycle.enabled && result.drunkMl > 0.0) {
            waterCycle.addVapor(activeRegions.regionOf(player->position),
                                result.drunkMl / millilitresPerWaterUnit);
        }
    });
}

Net::SurvivalStatus WorldHost::createSurvivalStatus(std::uint32_t playerId) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    Player* player = world != nullptr ? findPlayer(*world, playerId) : nullptr;
    if (player == nullptr) {
        return {};
    }
    HydrationState& h = player->hydration;
    h.sanitize();
    Net::SurvivalStatus status;
    status.enabled = config.survival.enabled;
    status.health = h.health;
    status.maxHealth = HydrationState::maxHealth;
    status.waterMl = h.waterMl;
    status.packCapacityMl = h.packCapacityMl;
    status.pendingThirstMl = h.pendingThirstMl;
    status.emptySeconds = h.emptySeconds;
    status.emptyGraceSeconds = config.survival.emptyGraceSeconds;
    return status;
}

RefillOutcome WorldHost::refillPlayer(std::uint32_t playerId) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return unavailable("World is not available");
    }
    Player* player = findPlayer(*world, playerId);
    if (player == nullptr) {
        return unavailable("Player is not available");
    }
    // A player who never sent an input looks towards decreasing z.
    PlayerLook look{-90.0f, 0.0f};
    {
        std::lock_guard<std::mutex> lock(survivalMutex);
        const auto stored = lookAngles.find(playerId);
        if (stored != lookAngles.end()) {
            look = stored->second;
        }
    }
    // As the input's angles: degrees x pi / 180 in that order (a folded
    // factor differs in the last bit for many angles).
    constexpr float pi = 3.1415927f;
    const float yaw = look.yaw * pi / 180.0f;
    const float pitch = look.pitch * pi / 180.0f;
    const Gl::Vector direction{std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                               std::sin(yaw) * std::cos(pitch)};

    RefillOutcome outcome = hydrationRefill.refill(*player, *world, direction);
    if (outcome.success) {
        materialSimulation.activateRegion(outcome.changedBlock.position, refillWakeRadius);
        queueBlockUpdate(outcome.changedBlock);
    }
    return outcome;
}

} // namespace Mossgrid::Server
