/*
 * Decides whether the eye is below the water surface of its block, eases a factor toward that
 * answer, and derives from the factor the tinted sky environment, the fog distances and the
 * overlay tint. The factor returned by stepUnderwaterFactor is the single value the later
 * functions take, and it is clamped or tested before use, so values outside [0, 1] or NaN stay
 * harmless.
 */
#include "client/render/UnderwaterEffects.h"

#include "core/Box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Mossgrid::Client {

namespace {

// Bilinear: `a` runs along the -z edge (corners 0 and 1), `b` along the +z edge (corners 3 and 2),
// then fz blends them; heights {0.8, 0.6, 0.6, 0.8} at fx 0.5, fz 0 give 0.7.
float surfaceHeight(const WaterCornerHeights& h, float fx, float fz) {
    const float a = h[0] + (h[1] - h[0]) * fx;
    const float b = h[3] + (h[2] - h[3]) * fx;
    return a + (b - a) * fz;
}

} // namespace

bool isCameraUnderwater(const World& world, const glm::vec3& cameraPosition,
                        const WaterCornerHeightsLookup& waterCornerHeights) {
    // Blocks are centred on integer coordinates, so rounding picks the block that holds the eye: x
    // 3.4 is in block 3, which spans 2.5 to 3.5.
    const float cx = std::round(cameraPosition.x);
    const float cy = std::round(cameraPosition.y);
    const float cz = std::round(cameraPosition.z);
    // The bounds test on the rounded floats comes before any conversion to
    // integers: NaN and far-away values fail it (a NaN position has no block).
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz) ||
        !Gl::Point{cx, cy, cz}.isInside(world.getBounds())) {
        return false;
    }
    const BlockPos block(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                         static_cast<std::int32_t>(cz));
    if (world.getBlock(block).type() != BlockType::Water) {
        return false;
    }
    const WaterCornerHeights heights = waterCornerHeights(block);
    // Offset from the block's -x face, e.g. 3.4 - 2.5 = 0.9; the clamp keeps a position exactly on
    // a face inside [0, 1].
    const float fx = std::clamp(cameraPosition.x - (cx - 0.5f), 0.0f, 1.0f);
    const float fz = std::clamp(cameraPosition.z - (cz - 0.5f), 0.0f, 1.0f);
    // The surface lies at the block's bottom plus the interpolated height: block y 10 with height
    // 0.7 puts it at 10.2, so an eye at 10.1 is under water and one at 10.3 is not.
    return cy - 0.5f + surfaceHeight(heights, fx, fz) > cameraPosition.y;
}

float stepUnderwaterFactor(float factor, bool underwater, double frameDelta) {
    const float target = underwater ? 1.0f : 0.0f;
    // A delta of 0.035 s gives a step of 0.1, ten frames for a full fade; 0.35 s or more jumps to
    // the target, and a negative delta gives 0 and leaves the factor where it is.
    const float step = static_cast<float>(std::clamp(frameDelta / underwaterFadeSeconds, 0.0, 1.0));
    // min and max stop the factor at the target, so it never overshoots and oscillates.
    return target > factor ? std::min(factor + step, target) : std::max(factor - step, target);
}

SkyEnvironment tintUnderwater(SkyEnvironment env, float underwaterFactor) {
    const float u = std::clamp(underwaterFactor, 0.0f, 1.0f);
    const float k = 1.0f - u;
    env.skyColor = env.skyColor * k + underwaterSkyTint * u;
    env.fogColor = env.fogColor * k + underwaterFogTint * u;
    // At full strength ambient becomes max(0.78 a, 0.24): 0.1 is raised to 0.24, 0.5 lowered to
    // 0.39.
    env.ambientLight = env.ambientLight * k + std::max(0.78f * env.ambientLight, 0.24f) * u;
    // Sun light is halved and vertical ambient lowered by 22% at full strength.
    env.sunLight = env.sunLight * (1.0f - 0.5f * u);
    env.verticalAmbientLight = env.verticalAmbientLight * (1.0f - 0.22f * u);
    env.starVisibility *= k;
    env.sunVisibility *= k;
    env.moonVisibility *= k;
    return env;
}

SkyEnvironment computeFrameEnvironment(float dayFraction, float lunarPhase, const Net::WeatherUpdate& weather,
                                       const glm::vec3& cameraPosition, float underwaterFactor) {
    return tintUnderwater(computeSkyEnvironment(dayFraction, lunarPhase, weather, cameraPosition),
                          underwaterFactor);
}

FogValues effectiveFog(bool fogEnabled, double fogStart, double fogEnd, float underwaterFactor) {
    // The end is kept at least one block past the start: start 50, end 40 gives 51.
    const float end = static_cast<float>(std::max(fogEnd, fogStart + 1.0));
    FogValues fog;
    fog.enabled = fogEnabled || underwaterFactor > 0.001f;
    // At factor 1 fog runs 10 to 120; halfway, start 50 and end 200 become 30 and 160.
    fog.start = std::lerp(static_cast<float>(fogStart), 10.0f, underwaterFactor);
    fog.end = std::lerp(end, 120.0f, underwaterFactor);
    return fog;
}

std::optional<UnderwaterOverlay> underwaterOverlay(float underwaterFactor) {
    // Written as a negation so that a NaN factor also yields nothing to draw.
    if (!(underwaterFactor > 0.001f)) {
        return std::nullopt;
    }
    return UnderwaterOverlay{underwaterFogTint, 0.06f * underwaterFactor};
}

} // namespace Mossgrid::Client
