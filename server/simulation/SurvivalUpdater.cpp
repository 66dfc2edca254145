/*
 * Runs one player's hydration step: it first copies the configuration's enabled flag into the
 * player, then advances hydration using a sprint flag derived from the movement bits.
 */
#include "server/simulation/SurvivalUpdater.h"

#include "core/Player.h"
#include "net/WorldMessages.h"

namespace Mossgrid::Server {

bool isSprinting(const Player& player, std::uint32_t movementFlags) {
    return !player.inWater && (movementFlags & Net::MovementFlags::Directions) != 0 &&
           (movementFlags & Net::MovementFlags::Sprint) != 0;
}

HydrationStepResult SurvivalUpdater::updatePlayer(Player& player, std::uint32_t movementFlags,
                                                  double dt) const {
    player.hydration.enabled = m_config.enabled;
    return player.hydration.advance(dt, isSprinting(player, movementFlags), m_config);
}

} // namespace Mossgrid::Server
