#pragma once

// The camera under water: whether the eye is below the water surface of its
// block, the smoothed factor that follows it, the tinted frame environment,
// the fog values every world shader receives, and the full-screen tint.

#include "client/render/SkyEnvironment.h"
#include "core/IntPos.h"
#include "core/World.h"
#include "net/EnvironmentMessages.h"

#include <array>
#include <functional>
#include <optional>

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

// Heights of a water block's top face at its corners (-x,-z), (+x,-z),
// (+x,+z), (-x,+z), as fractions of the block height.
using WaterCornerHeights = std::array<float, 4>;
using WaterCornerHeightsLookup = std::function<WaterCornerHeights(const BlockPos&)>;

// True when the camera is in a water block and below that block's surface,
// interpolated bilinearly between the corner heights given by the lookup
// (asked only for the camera's water block). A camera outside the world, in a
// missing grid item or at a non-finite position is not under water.
bool isCameraUnderwater(const World& world, const glm::vec3& cameraPosition,
                        const WaterCornerHeightsLookup& waterCornerHeights);

// Seconds of a full fade between above and under water.
inline constexpr double underwaterFadeSeconds = 0.35;

// The factor one frame later: it moves toward 1 (under water) or 0 by
// frameDelta / 0.35 s without passing it.
float stepUnderwaterFactor(float factor, bool underwater, double frameDelta);

// The fog tint under water (also the overlay's), and the sky tint, darker.
inline const glm::vec3 underwaterFogTint{0.025f, 0.26f, 0.34f};
inline const glm::vec3 underwaterSkyTint{0.0105f, 0.1092f, 0.1428f};

// The environment shifted toward dark blue-green by the factor (clamped to
// [0, 1]): colours and lights tinted, stars, sun and moon faded out.
SkyEnvironment tintUnderwater(SkyEnvironment env, float underwaterFactor);

// The frame environment: the sky of this moment, tinted under water.
SkyEnvironment computeFrameEnvironment(float dayFraction, float lunarPhase, const Net::WeatherUpdate& weather,
                                       const glm::vec3& cameraPosition, float underwaterFactor);

struct FogValues {
    bool enabled = false;
    float start = 0.0f;
    float end = 0.0f;
};

// The configured fog ([rendering] fog_enabled, fog_start, fog_end) pulled in
// to 10..120 blocks under water, on even when switched off there. A fog end
// not beyond the start is moved to start + 1.
FogValues effectiveFog(bool fogEnabled, double fogStart, double fogEnd, float underwaterFactor);

// The overlay's "tintColor" and "opacity"; nothing to draw when the factor is
// at most 0.001.
struct UnderwaterOverlay {
    glm::vec3 tintColor{0.0f};
    float opacity = 0.0f;
};

std::optional<UnderwaterOverlay> underwaterOverlay(float underwaterFactor);

} // namespace Mossgrid::Client
