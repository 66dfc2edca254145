#pragma once

#include <cstdint>

namespace Mossgrid {

struct SurvivalConfig;

// What one advance of a hydration state did; all zero when nothing happened.
struct HydrationStepResult {
    double drunkMl = 0.0;
    double damage = 0.0;
    std::int32_t servings = 0;
    bool becameEmpty = false; // the pack held water at the start of the step and is empty now

    friend bool operator==(const HydrationStepResult&, const HydrationStepResult&) = default;
};

// The survival record every player carries; the server's survival rules
// change it.
struct HydrationState {
    static constexpr double maxHealth = 100.0;
    // The capacity that replaces one that cannot be used.
    static constexpr double defaultPackCapacityMl = 2000.0;

    bool enabled = false;
    double health = 100.0;   // 0 to 100
    double waterMl = 2000.0; // water in the pack
    double packCapacityMl = 2000.0;
    double pendingThirstMl = 0.0; // thirst built up and not yet drunk
    double emptySeconds = 0.0;    // how long the pack has been empty

    // Repairs values that are not finite or out of range, so that stored or
    // received states can always be stepped; `enabled` is left as it is.
    void sanitize();

    // Advances the state by dt seconds of thirst: drinks whole servings as the
    // thirst reaches them and, once the pack is empty and the grace is over,
    // takes health away. The rate comes from the configuration, never from the
    // state's own capacity. Only repairs the state when it is disabled, when dt
    // is not finite and positive, or when the configuration is not valid.
    HydrationStepResult advance(double dt, bool sprinting, const SurvivalConfig& config);

    // Pours up to ml into the pack; returns the millilitres added.
    double refill(double ml);

    bool isIncapacitated() const { return enabled && health <= 0.0; }

    friend bool operator==(const HydrationState&, const HydrationState&) = default;
};

} // namespace Mossgrid
