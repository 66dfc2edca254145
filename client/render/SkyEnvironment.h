#pragma once

// The frame's sky and lighting: colours, where the sun and moon stand, light
// levels for the lit shaders and how visible stars, sun and moon are. Computed
// afresh whenever it is needed; it keeps no state.

#include "net/EnvironmentMessages.h"

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

// 22 floats in this order; colours are RGB in [0, 1].
struct SkyEnvironment {
    glm::vec3 skyColor{0.0f};
    glm::vec3 fogColor{0.0f};
    // Unit vectors from the observer toward the bodies; the moon is always
    // opposite the sun.
    glm::vec3 sunPosition{0.0f};
    glm::vec3 moonPosition{0.0f};
    // Direction the dominant light travels: from the sun by day, from the
    // moon by night.
    glm::vec3 sunDirection{0.0f};
    float ambientLight = 0.0f;
    float sunLight = 0.0f;
    float verticalAmbientLight = 0.0f;
    float starVisibility = 0.0f;
    float sunVisibility = 0.0f;
    float moonVisibility = 0.0f;
    float lunarPhase = 0.0f;
};

static_assert(sizeof(SkyEnvironment) == 22 * sizeof(float));

// dayFraction: 0 midnight, 0.25 sunrise, 0.5 noon, 0.75 sunset. lunarPhase: 0
// new moon, 0.5 full moon. The clouds over the camera (only its x and z are
// read) dim the sky and the lights. All in single precision.
SkyEnvironment computeSkyEnvironment(float dayFraction, float lunarPhase, const Net::WeatherUpdate& weather,
                                     const glm::vec3& cameraPosition);

} // namespace Mossgrid::Client
