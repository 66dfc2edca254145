#pragma once

#include "core/HydrationState.h"
#include "core/SurvivalConfig.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace Mossgrid {
class Player;
}

namespace Mossgrid::Server {

// Water drunk from a pack goes back to the air at this many millilitres per
// water quantity unit (the same factor a refill takes water out of a block).
inline constexpr double millilitresPerWaterUnit = 25.0;

// A player sprints when out of water, moving in some direction, with the
// sprint bit set.
bool isSprinting(const Player& player, std::uint32_t movementFlags);

// The per-tick survival step of one player under the server's [survival]
// section.
class SurvivalUpdater {
public:
    explicit SurvivalUpdater(const SurvivalConfig& config) : m_config(config) {}

    // Makes the player's `enabled` follow the configuration, then advances its
    // hydration by dt seconds.
    HydrationStepResult updatePlayer(Player& player, std::uint32_t movementFlags, double dt) const;

    const SurvivalConfig& config() const { return m_config; }

    // The clock the world host's survival step measures real time with:
    // the steady clock, or one a test sets.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    std::chrono::steady_clock::time_point now() const {
        return m_clock ? m_clock() : std::chrono::steady_clock::now();
    }

private:
    SurvivalConfig m_config;
    Clock m_clock;
};

} // namespace Mossgrid::Server
