#include "client/worldClient/WorldClient.h"

#include "client/render/UnderwaterEffects.h"

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

SkyEnvironment WorldClient::computeEnvironment() const {
    // Until the client keeps the time of day a server sends, its day stands
    // where a new day cycle starts: noon, at new moon.
    constexpr float dayFraction = 0.5f;
    constexpr float lunarPhase = 0.0f;
    const glm::vec3 camera(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    return computeFrameEnvironment(dayFraction, lunarPhase, weather, camera, underwaterFactor);
}

} // namespace Mossgrid::Client
