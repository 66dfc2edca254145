/*
 * Builds this frame's sky environment from the day fraction, lunar phase, weather, camera position
 * and the camera's current underwater factor.
 */
#include "client/worldClient/WorldClient.h"

#include "client/render/UnderwaterEffects.h"

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

SkyEnvironment WorldClient::computeEnvironment() const {
    const glm::vec3 camera(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    return computeFrameEnvironment(currentDayFraction(), dayCycle.lunarPhase, weather, camera,
                                   underwaterFactor);
}

} // namespace Mossgrid::Client
