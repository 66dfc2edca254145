/*
 * Works out the sky from the time of day, the lunar phase and the clouds over the camera. The day
 * fraction gives a sun direction whose height h drives smoothsteps. Those smoothsteps blend night
 * and day colours and lights and mix in a reddish glow near the horizon. The strongest cover and
 * heaviest rain at the camera's x and z then dim the colour and scale the lights and the
 * visibility of sun, moon and stars. Nothing is stored between calls.
 */
#include "client/render/SkyEnvironment.h"

#include "client/render/CloudCover.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace Mossgrid::Client {

namespace {

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

// Returns 0 at or below a and 1 at or above b, with a smooth Hermite curve between. It needs a <
// b, which every call here has.
float smoothstep(float a, float b, float x) {
    const float u = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

// t = 0 gives the night value and t = 1 the day value.
float blend(float night, float day, float t) {
    return night + (day - night) * t;
}

glm::vec3 blend(const glm::vec3& night, const glm::vec3& day, float t) {
    return night + (day - night) * t;
}

struct CloudCover {
    float strength = 0.0f;
    float rain = 0.0f;
};

// The strongest cloud and the heaviest rain among the clouds over the point.
CloudCover cloudCoverAt(const Net::WeatherUpdate& weather, float x, float z) {
    // Overlapping clouds take the maximum, not the sum, of strength and rain; with no covering
    // cloud both stay 0.
    CloudCover cover;
    for (const Net::CloudState& cloud : weather.clouds) {
        if (cloudCovers(cloud, x, z)) {
            cover.strength = std::max(cover.strength, cloud.strength);
            cover.rain = std::max(cover.rain, cloud.rainIntensity);
        }
    }
    return cover;
}

} // namespace

SkyEnvironment computeSkyEnvironment(float dayFraction, float lunarPhase, const Net::WeatherUpdate& weather,
                                     const glm::vec3& cameraPosition) {
    SkyEnvironment env;

    // Example: dayFraction 0.25 gives theta 0 and a sun at normalize(1, 0, 0.28) on the horizon.
    // 0.5 gives (0, 1, 0) overhead, and 0 gives (0, -1, 0) at midnight. The 0.28 c term tilts the
    // path out of the x-y plane toward rising and setting.
    const float theta = (dayFraction - 0.25f) * twoPi;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    env.sunPosition = glm::normalize(glm::vec3(c, s, 0.28f * c));
    env.moonPosition = -env.sunPosition;
    const float h = env.sunPosition.y;

    // daylight rises from 0 at h = -0.12 to 1 at h = 0.18.
    const float daylight = smoothstep(-0.12f, 0.18f, h);
    const glm::vec3 skyBase = blend(glm::vec3(0.006f, 0.01f, 0.04f), glm::vec3(0.0f, 0.58f, 1.0f), daylight);
    const float ambientBase = blend(0.1f, 0.42f, daylight);
    const float sunBase = blend(0.0f, 0.45f, daylight);
    const float verticalBase = blend(0.07f, 0.25f, daylight);

    // dusk is already 1 at h = -0.04, so night counts as full only once the sun is below h = -0.2.
    const float dusk = smoothstep(-0.2f, -0.04f, h);
    const float night = 1.0f - dusk;
    // With the sun on the horizon (h = 0), dusk and horizon are both 1, giving the peak glow of
    // 0.58; the glow is gone once |h| reaches 0.28.
    const float horizon = 1.0f - smoothstep(0.0f, 0.28f, std::abs(h));
    const float glow = dusk * horizon * 0.58f;

    // 0 at new moon (phase 0), 1 at full moon (phase 0.5), back to 0 at phase 1.
    const float moonlight = 0.5f - 0.5f * std::cos(twoPi * lunarPhase);

    const CloudCover cover = cloudCoverAt(weather, cameraPosition.x, cameraPosition.z);
    const float overcast = 0.28f * cover.strength + 0.12f * cover.rain;
    // The clamp keeps dim at 0.6 or more. Example: strength 1 and rain 1 give 0.28 + 0.12 = 0.4,
    // so dim is 0.6.
    const float dim = 1.0f - std::clamp(overcast, 0.0f, 0.4f);

    const glm::vec3 color = ((1.0f - glow) * skyBase + glow * glm::vec3(0.72f, 0.22f, 0.08f)) * dim;
    env.skyColor = color;
    env.fogColor = color;

    // A cloud stronger than 1 must not drive the lights below zero.
    const float lightCover = std::clamp(cover.strength, 0.0f, 1.0f);
    env.ambientLight = (ambientBase + 0.04f * moonlight * night) * (1.0f - 0.24f * lightCover);
    env.sunLight = (sunBase + 0.11f * moonlight * night) * (1.0f - 0.72f * lightCover);
    env.verticalAmbientLight = verticalBase * (1.0f - 0.2f * lightCover);

    env.starVisibility = night * (1.0f - 0.9f * cover.strength);
    env.sunVisibility = (1.0f - 0.68f * cover.strength) * smoothstep(-0.1f, 0.04f, h);
    env.moonVisibility = (1.0f - 0.72f * cover.strength) * smoothstep(-0.1f, 0.04f, -h);

    // Below the daylight threshold the light comes from the moon, which stands at -sunPosition, so
    // its travel direction is +sunPosition.
    env.sunDirection = daylight > 0.12f ? -env.sunPosition : env.sunPosition;
    env.lunarPhase = lunarPhase;
    return env;
}

} // namespace Mossgrid::Client
