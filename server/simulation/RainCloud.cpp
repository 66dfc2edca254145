/*
 * Free functions for a rain cloud's life. condenseCloud creates a cloud from the water taken in an
 * activity region; drawStrengthTarget picks the strength the cloud moves towards and how long it
 * is held; ageCloud moves natural clouds towards that target and starts a fade once their lifetime
 * ends; driftCloud moves them. rainIntensity and rainRadius turn a cloud's strength and radius
 * into rain values. Strength changes linearly at strengthChangePerSecond and stops exactly at
 * targetStrength.
 */
#include "server/simulation/RainCloud.h"

#include "server/simulation/WeatherRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mossgrid::Server {

namespace {

constexpr double floatMax = std::numeric_limits<float>::max();

// Clamping keeps the double within float's range before the conversion, so an infinite or huge
// coordinate becomes the largest float of its sign.
float pinnedToFloat(double value) {
    return static_cast<float>(std::clamp(value, -floatMax, floatMax));
}

} // namespace

void drawStrengthTarget(RainCloud& cloud, RandomEngine& random, const ServerConfig::WeatherSection& weather) {
    const double band = drawUnit(random);
    // The first draw chooses a band and a second scales the target within it; the lowest band sets
    // the cloud dissolving towards 0, after which ageCloud draws no new targets for it.
    if (band < 0.14) {
        cloud.dissolving = true;
        cloud.targetStrength = 0.0;
    } else if (band < 0.62) {
        cloud.targetStrength = 0.06 + 0.44 * drawUnit(random);
    } else if (band < 0.92) {
        cloud.targetStrength = 0.50 + 0.30 * drawUnit(random);
    } else {
        cloud.targetStrength = 0.80 + 0.20 * drawUnit(random);
    }
    const DrawRange transition =
        orderedRange(weather.minimumStrengthTransitionSeconds, weather.maximumStrengthTransitionSeconds, 1.0);
    const double t = drawUniformReal(random, transition.lo, transition.hi);
    // The rate that reaches the target in t seconds: going from 0.2 to 0.8 over 120 s is 0.005 per
    // second.
    cloud.strengthChangePerSecond = (cloud.targetStrength - cloud.strength) / t;
    const DrawRange hold =
        orderedRange(weather.minimumStrengthTargetSeconds, weather.maximumStrengthTargetSeconds, 1.0);
    const double h = drawUniformReal(random, hold.lo, hold.hi);
    // The hold is counted after the transition, so the next target comes h seconds after this one
    // is reached.
    cloud.targetSecondsRemaining = h + t;
}

void startFade(RainCloud& cloud, double seconds) {
    cloud.dissolving = true;
    cloud.targetStrength = 0.0;
    cloud.targetSecondsRemaining = seconds;
    // A linear fade that reaches 0 after `seconds`.
    cloud.strengthChangePerSecond = -cloud.strength / seconds;
}

void driftCloud(RainCloud& cloud, double vx, double vz) {
    cloud.x = pinnedToFloat(static_cast<double>(cloud.x) + vx);
    cloud.z = pinnedToFloat(static_cast<double>(cloud.z) + vz);
}

void ageCloud(RainCloud& cloud, double dt, RandomEngine& random,
              const ServerConfig::WeatherSection& weather) {
    if (!cloud.isNatural()) {
        return;
    }
    // Both timers count down together, and the target timer keeps running while the cloud fades.
    cloud.targetSecondsRemaining -= dt;
    cloud.lifetimeSecondsRemaining -= dt;
    if (cloud.lifetimeSecondsRemaining <= 0.0) {
        if (!cloud.dissolving) {
            // A cloud past its lifetime fades to nothing over 60 s, and the fade is started only
            // once.
            startFade(cloud, 60.0);
        }
    } else if (cloud.targetSecondsRemaining <= 0.0 && !cloud.dissolving) {
        drawStrengthTarget(cloud, random, weather);
    }
    const double next = cloud.strength + cloud.strengthChangePerSecond * dt;
    // The product is positive only while next lies on the same side of the target as the current
    // strength; a step that reaches or crosses the target lands on it exactly. Example: strength
    // 0.4, target 0.5, rate 0.02 and dt 10 give next 0.6, and 0.1 × -0.1 < 0, so the strength
    // becomes 0.5.
    if ((cloud.targetStrength - cloud.strength) * (cloud.targetStrength - next) > 0.0) {
        cloud.strength = next;
    } else {
        cloud.strength = cloud.targetStrength;
    }
    cloud.strength = std::clamp(cloud.strength, 0.0, 1.0);
}

double rainIntensity(const RainCloud& cloud, double rainThreshold) {
    // A cloud without water never rains, whatever its strength.
    if (cloud.waterQuantity == 0) {
        return 0.0;
    }
    double v = 0.0;
    if (rainThreshold < 0.0) {
        v = cloud.strength;
    } else if (rainThreshold > 0.99) {
        // Thresholds above 0.99 are treated as 0.99, so the divisor is never below 0.01.
        v = (cloud.strength - 0.99) / (1.0 - 0.99);
    } else {
        // Strength above the threshold is scaled onto 0 to 1: threshold 0.6 and strength 0.8 give
        // 0.2 / 0.4 = 0.5, and below the threshold the clamp gives 0.
        v = (cloud.strength - rainThreshold) / (1.0 - rainThreshold);
    }
    // A threshold that is not a number gives no rain rather than NaN rain.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

std::int32_t rainRadius(const RainCloud& cloud) {
    // Rounds half away from zero; a NaN radius gives 0, and out-of-range values are pinned to the
    // int32 limits before the cast.
    const double r = std::round(cloud.radius);
    if (std::isnan(r)) {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::clamp(r, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

CondensationBounds condensationBounds(const ServerConfig& config) {
    const DrawRange radius =
        orderedRange(config.weather.minimumCloudRadius, config.weather.maximumCloudRadius, 4.0);
    const std::int64_t a = config.waterCycle.minimumCloudWaterQuantity;
    const std::int64_t b = config.waterCycle.maximumCloudWaterQuantity;
    // The minimum water is at least 1 and the maximum at least the minimum, whatever order or
    // values the configuration holds.
    const std::int64_t loW = std::max<std::int64_t>(1, std::min(a, b));
    return {radius.lo, radius.hi, loW, std::max(std::max(a, b), loW)};
}

RainCloud condenseCloud(RandomEngine& random, const ServerConfig& config, std::uint64_t id,
                        const ActiveRegionPos& region, std::int32_t regionSize, const BlockPos& minLimits,
                        const BlockPos& maxLimits, double taken) {
    const CondensationBounds bounds = condensationBounds(config);
    RainCloud cloud;
    cloud.id = id;

    const double s = regionSize;
    // The region's lower corner plus a random offset scaled by the region size, then clamped so
    // that the cloud stays at least one block inside the upper world limits.
    const double x = s * region.x + s * drawUnit(random);
    const double z = s * region.z + s * drawUnit(random);
    cloud.x = static_cast<float>(
        std::clamp(x, static_cast<double>(minLimits.x), static_cast<double>(maxLimits.x) - 1.0));
    cloud.z = static_cast<float>(
        std::clamp(z, static_cast<double>(minLimits.z), static_cast<double>(maxLimits.z) - 1.0));
    cloud.y = 0.0f;

    const double loW = static_cast<double>(bounds.minimumWater);
    const double hiW = static_cast<double>(bounds.maximumWater);
    // f places the water taken between the bounds: bounds 100 to 500 and 300 taken give f = 0.5;
    // equal bounds count as f = 1.
    const double f =
        bounds.maximumWater <= bounds.minimumWater ? 1.0 : std::clamp((taken - loW) / (hiW - loW), 0.0, 1.0);

    const double loR = bounds.minimumRadius;
    const double hiR = bounds.maximumRadius;
    // The radius grows with the square root of f and is scaled by 0.9 plus a tenth of a draw:
    // bounds 10 to 30 and f = 0.5 give a base of about 24.1.
    cloud.radius = std::clamp((0.9 + 0.1 * drawUnit(random)) * (loR + (hiR - loR) * std::sqrt(f)), loR, hiR);
    cloud.strength = 0.03 + (0.2 + 0.2 * f) * drawUnit(random);
    // Water is kept in whole units; the fractional part of taken is dropped.
    cloud.waterQuantity = static_cast<std::uint64_t>(std::floor(taken));

    const DrawRange lifetime = orderedRange(config.weather.minimumCloudLifetimeSeconds,
                                            config.weather.maximumCloudLifetimeSeconds, 30.0);
    cloud.lifetimeSecondsRemaining = drawUniformReal(random, lifetime.lo, lifetime.hi);
    cloud.dissolving = false;
    cloud.adminControlled = false;
    // This is drawn last, so the first transition rate starts from the strength drawn above.
    drawStrengthTarget(cloud, random, config.weather);
    return cloud;
}

} // namespace Mossgrid::Server
