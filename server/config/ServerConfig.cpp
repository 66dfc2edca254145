/*
 * Validates the active-region settings against the rules in isValid's declaration.
 */
#include "server/config/ServerConfig.h"

#include <cmath>

namespace Mossgrid {

// isfinite is what refuses +infinity; NaN already fails the >= 0.0 test.
bool ActiveRegionConfig::isValid() const {
    return regionSizeBlocks >= 1 && foregroundRadiusRegions >= 0 &&
           foregroundRadiusRegions <= backgroundRadiusRegions && std::isfinite(deactivationGraceSeconds) &&
           deactivationGraceSeconds >= 0.0;
}

} // namespace Mossgrid
