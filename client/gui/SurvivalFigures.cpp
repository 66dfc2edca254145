/*
 * Derives display figures from a SurvivalStatus without side effects: two fractions bounded by
 * fractionOf, the water left after pending thirst, the remaining grace and a state name chosen by
 * priority.
 */
#include "client/gui/SurvivalFigures.h"

#include <algorithm>

namespace Mossgrid::Client {

namespace {

double fractionOf(double part, double whole) {
    // The negated test also rejects NaN, so a zero, negative or NaN whole gives 0. Example: part
    // 30, whole 20 gives 1.5, clamped to 1.
    if (!(whole > 0.0)) {
        return 0.0;
    }
    const double fraction = part / whole;
    return fraction > 0.0 ? std::min(fraction, 1.0) : 0.0; // also 0 for NaN
}

} // namespace

double healthFraction(const Net::SurvivalStatus& status) {
    return fractionOf(status.health, status.maxHealth);
}

double effectiveWaterMl(const Net::SurvivalStatus& status) {
    // Water 500 with 200 pending gives 300; pending above water gives 0, not a negative amount.
    return std::max(status.waterMl - status.pendingThirstMl, 0.0);
}

double waterFraction(const Net::SurvivalStatus& status) {
    return fractionOf(effectiveWaterMl(status), status.packCapacityMl);
}

double graceRemainingSeconds(const Net::SurvivalStatus& status) {
    return std::max(status.emptyGraceSeconds - status.emptySeconds, 0.0);
}

std::string survivalStateName(const Net::SurvivalStatus& status) {
    if (status.health <= 0.0) {
        return "incapacitated";
    }
    // Tests the raw waterMl, not effectiveWaterMl, so water fully owed to thirst still reads
    // hydrated.
    if (status.waterMl > 0.0) {
        return "hydrated";
    }
    if (graceRemainingSeconds(status) > 0.0) {
        return "empty-pack grace";
    }
    return "dehydration damage";
}

} // namespace Mossgrid::Client
