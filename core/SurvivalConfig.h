#pragma once

#include <cstdint>

namespace Mossgrid {

// The [survival] section of the server configuration, copied whole into
// every object that applies the hydration rules. The three minute-based keys
// of the file are held here in seconds.
struct SurvivalConfig {
    bool enabled = false;
    double packCapacityMl = 2000.0;
    double fullPackDurationSeconds = 75.0 * 60.0;
    double sprintConsumptionMultiplier = 1.5;
    double drinkServingMl = 250.0;
    double emptyGraceSeconds = 10.0 * 60.0;
    double dehydrationDamagePerSecond = 5.0 / 60.0;
    double refillDistanceBlocks = 18.0;
    std::int32_t minimumRefillSourceQuantity = 64;

    // True when the rates and sizes can drive the hydration rules; `enabled`
    // is not tested, so a disabled section must still be sane.
    bool isValid() const;

    friend bool operator==(const SurvivalConfig&, const SurvivalConfig&) = default;
};

} // namespace Mossgrid
