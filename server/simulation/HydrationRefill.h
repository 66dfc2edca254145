#pragma once

#include "core/BlockData.h"
#include "core/Box.h"
#include "core/SurvivalConfig.h"

#include <cstdint>
#include <string>

namespace Mossgrid {
class Player;
class World;
} // namespace Mossgrid

namespace Mossgrid::Server {

// What a refill request did. Refusals change neither the world nor the pack.
struct RefillOutcome {
    bool success = false;
    double addedMl = 0.0;
    double waterMl = 0.0; // the pack's water after the request
    double packCapacityMl = 0.0;
    // Left in the source after a success; the source's quantity when it was
    // too shallow; 0 otherwise.
    std::uint8_t sourceQuantity = 0;
    std::string message;
    // The source as written back; the empty block at (0, 0, 0) when nothing changed.
    BlockData changedBlock;
};

// Refilling a hydration pack from the water a player looks at, 25 ml per
// water quantity unit taken out of the block.
class HydrationRefill {
public:
    static constexpr float rayStep = 0.05f;

    explicit HydrationRefill(const SurvivalConfig& config) : m_config(config) {}

    // The first non-empty block along the ray from `eye` within the refill
    // distance, or the empty block at (0, 0, 0). The ray takes a bounded
    // number of steps: never more than it needs to leave the world, whatever
    // the configured distance.
    BlockData findTarget(const World& world, const Gl::Point& eye, const Gl::Vector& direction) const;

    // Moves water from the block the player looks at along `direction` into
    // its pack and writes the lowered block into the world. The caller holds
    // the world mutex and tells the clients about `changedBlock`.
    RefillOutcome refill(Player& player, World& world, const Gl::Vector& direction) const;

    const SurvivalConfig& config() const { return m_config; }

private:
    SurvivalConfig m_config;
};

} // namespace Mossgrid::Server
