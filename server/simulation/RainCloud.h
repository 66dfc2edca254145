#pragma once

#include "core/Box.h"
#include "core/IntPos.h"
#include "server/config/ServerConfig.h"
#include "server/simulation/ActiveRegionTracker.h"
#include "server/simulation/RandomDraws.h"

#include <cstdint>

namespace Mossgrid::Server {

// One weather cloud. Natural clouds condense from regional vapour, move
// between random strength targets and dissolve; administrator clouds keep
// their strength and countdowns and are removed only by a command. Both
// drift with the wind and rain while they hold water.
struct RainCloud {
    std::uint64_t id = 0;
    float x = 0.0f; // centre in world block coordinates
    float y = 0.0f; // 0 for natural clouds; not used by the weather
    float z = 0.0f;
    double radius = 0.0;   // horizontal, in blocks
    double strength = 0.0; // kept in [0, 1]
    double targetStrength = 0.0;
    double strengthChangePerSecond = 0.0;
    double targetSecondsRemaining = 0.0; // transition plus hold time of the current target
    double lifetimeSecondsRemaining = 0.0;
    std::uint64_t waterQuantity = 0; // block-quantity units
    bool dissolving = false;         // set once, never cleared
    bool adminControlled = false;

    bool isNatural() const { return !adminControlled; }
    Gl::Point point() const { return {x, y, z}; }
    // Dissolving and faded to 0.001 or less: the removal pass drops it.
    bool hasFaded() const { return dissolving && strength <= 0.001; }

    friend bool operator==(const RainCloud&, const RainCloud&) = default;
};

// Draws a new strength target with its transition and hold time: one unit
// draw picks the band (14 % dissolve, 48 % light, 30 % medium, 8 % heavy), a
// second one the target within it, then the transition and hold times.
void drawStrengthTarget(RainCloud& cloud, RandomEngine& random, const ServerConfig::WeatherSection& weather);

// Starts fading to 0 over `seconds` (the caller checks that the cloud is not
// dissolving already).
void startFade(RainCloud& cloud, double seconds);

// Moves the centre by (vx, vz); the sum is taken in double and stored as a
// float pinned to the finite float range, so the point always converts and saves.
void driftCloud(RainCloud& cloud, double vx, double vz);

// Ages a natural cloud by dt: its countdowns run, the end of its lifetime
// starts a 60-second fade, an expired target is replaced, and the strength
// moves towards the target without overshooting it. Administrator clouds are
// left as they are.
void ageCloud(RainCloud& cloud, double dt, RandomEngine& random, const ServerConfig::WeatherSection& weather);

// 0 to 1: 0 without water; otherwise how far the strength lies above the
// rain threshold (a negative threshold counts as 0 with intensity = strength,
// one above 0.99 as 0.99).
double rainIntensity(const RainCloud& cloud, double rainThreshold);

// The radius rounded half away from zero, as the rain takes it.
std::int32_t rainRadius(const RainCloud& cloud);

// Radius and water bounds of condensation: [loR, hiR] at least 4 blocks,
// [loW, hiW] at least 1 unit, from keys that may be swapped.
struct CondensationBounds {
    double minimumRadius = 0.0;
    double maximumRadius = 0.0;
    std::int64_t minimumWater = 0;
    std::int64_t maximumWater = 0;
};

CondensationBounds condensationBounds(const ServerConfig& config);

// A natural cloud condensed from `taken` units of vapour (already removed
// from `region` by the caller, at least the minimum water). Draws, in this
// order: the x and z offsets within the region, the radius spread, the
// strength, the lifetime, then the strength target. The centre is kept inside
// the world's limits [minLimits, maxLimits).
RainCloud condenseCloud(RandomEngine& random, const ServerConfig& config, std::uint64_t id,
                        const ActiveRegionPos& region, std::int32_t regionSize, const BlockPos& minLimits,
                        const BlockPos& maxLimits, double taken);

} // namespace Mossgrid::Server
