/*
 * Checks that a survival configuration can drive the hydration rules: every rate and size must be
 * finite and in range, a serving must fit in the pack, and the minimum refill source quantity must
 * lie in 1..255.
 */
#include "core/SurvivalConfig.h"

#include <cmath>

namespace Mossgrid {

bool SurvivalConfig::isValid() const {
    const auto finite = [](double v) { return std::isfinite(v); };
    // The finiteness tests reject +infinity, which would otherwise pass the "> 0" checks. NaN
    // fails both kinds of test.
    return finite(packCapacityMl) && packCapacityMl > 0.0 && finite(fullPackDurationSeconds) &&
           fullPackDurationSeconds > 0.0 && finite(sprintConsumptionMultiplier) &&
           sprintConsumptionMultiplier >= 1.0 && finite(drinkServingMl) && drinkServingMl > 0.0 &&
           drinkServingMl <= packCapacityMl && finite(emptyGraceSeconds) && emptyGraceSeconds >= 0.0 &&
           finite(dehydrationDamagePerSecond) && dehydrationDamagePerSecond >= 0.0 &&
           finite(refillDistanceBlocks) && refillDistanceBlocks > 0.0 && minimumRefillSourceQuantity >= 1 &&
           minimumRefillSourceQuantity <= 255;
}

} // namespace Mossgrid
