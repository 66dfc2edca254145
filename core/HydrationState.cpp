/*
 * Steps a player's water pack and health through time. advance turns elapsed seconds into thirst,
 * drinks whole servings as the thirst reaches them, and charges dehydration damage once the pack
 * has been empty for longer than the grace. refill pours water back and resets the empty timer.
 * Both call sanitize before anything else, so neither ever works on values that are not finite.
 */
#include "core/HydrationState.h"

#include "core/SurvivalConfig.h"

#include <algorithm>
#include <cmath>

namespace Mossgrid {

namespace {

// Below this a pack counts as empty after a serving (rounding leftovers).
constexpr double emptyPackToleranceMl = 1e-6;

} // namespace

void HydrationState::sanitize() {
    if (!std::isfinite(packCapacityMl) || packCapacityMl <= 0.0) {
        packCapacityMl = defaultPackCapacityMl;
    }
    if (!std::isfinite(health)) {
        health = maxHealth;
    }
    health = std::clamp(health, 0.0, maxHealth);
    if (!std::isfinite(waterMl)) {
        waterMl = packCapacityMl;
    }
    waterMl = std::clamp(waterMl, 0.0, packCapacityMl);
    if (!std::isfinite(pendingThirstMl) || pendingThirstMl <= 0.0) {
        pendingThirstMl = 0.0;
    }
    if (!std::isfinite(emptySeconds) || emptySeconds <= 0.0) {
        emptySeconds = 0.0;
    }
}

HydrationStepResult HydrationState::advance(double dt, bool sprinting, const SurvivalConfig& config) {
    sanitize();
    HydrationStepResult result;
    if (!enabled || !std::isfinite(dt) || dt <= 0.0 || !config.isValid()) {
        return result;
    }

    double rate = config.packCapacityMl / config.fullPackDurationSeconds;
    if (sprinting) {
        rate *= config.sprintConsumptionMultiplier;
    }

    double timeLeft = dt;
    double emptyBase = emptySeconds;
    if (waterMl > 0.0) {
        for (;;) {
            const double serving = std::min(config.drinkServingMl, waterMl);
            // Thirst already built up counts towards the serving: with a 250 ml serving, 100 ml
            // pending and a rate of 2 ml/s, the serving falls due after 75 s.
            const double needed = std::max(serving - pendingThirstMl, 0.0) / rate;
            if (needed > timeLeft) {
                pendingThirstMl += rate * timeLeft;
                return result;
            }
            waterMl -= serving;
            pendingThirstMl = 0.0;
            emptySeconds = 0.0;
            timeLeft -= needed;
            ++result.servings;
            result.drunkMl += serving;
            if (waterMl < emptyPackToleranceMl) {
                waterMl = 0.0;
                result.becameEmpty = true;
                // The pack has only just emptied, so the rest of the step counts from zero towards
                // the grace rather than from an earlier empty spell.
                emptyBase = 0.0;
                break;
            }
        }
    }

    if (timeLeft <= 0.0) {
        return result;
    }
    const double grace = config.emptyGraceSeconds;
    emptySeconds = emptyBase + timeLeft;
    // Only the part of the interval past the grace hurts: grace 10, emptyBase 8 and timeLeft 5
    // give max(3, 0) - max(-2, 0) = 3 damage seconds.
    const double damageSeconds =
        std::max(emptyBase + timeLeft - grace, 0.0) - std::max(emptyBase - grace, 0.0);
    const double damage = std::min(damageSeconds * config.dehydrationDamagePerSecond, health);
    health -= damage;
    result.damage = damage;
    return result;
}

double HydrationState::refill(double ml) {
    sanitize();
    if (!enabled || !std::isfinite(ml) || ml <= 0.0) {
        return 0.0;
    }
    const bool wasEmpty = waterMl <= 0.0;
    const double added = std::min(ml, packCapacityMl - waterMl);
    waterMl += added;
    if (added > 0.0) {
        emptySeconds = 0.0;
        if (wasEmpty) {
            pendingThirstMl = 0.0;
        }
    }
    return added;
}

} // namespace Mossgrid
