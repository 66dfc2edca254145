/*
 * Simulates a fixed pool of rain drops around the camera and collects the live drops as instances
 * to draw. step derives from the rain strength near the camera how many leading drops of the pool
 * are active. It spawns dead drops at random rainy columns above the camera and moves live drops
 * by wind and fall speed. Drops that leave the keep range, enter a non-empty block or leave the
 * rain are recycled.
 */
#include "client/render/RainPool.h"

#include "client/render/CloudCover.h"
#include "util/UniformDraw.h"

#include <algorithm>
#include <cmath>

namespace Mossgrid::Client {

namespace {

// Drops beyond 72 blocks (horizontally) or more than 32 below the camera are
// recycled.
constexpr float rainKeepDistanceSquared = 72.0f * 72.0f;
constexpr float rainKeepBelow = 32.0f;

// The share grows quadratically, e.g. strength 0.5 gives 0.9 * 0.25 + 0.05 = 0.275, and reaches 1
// at strength 1.
float heavyRainShare(float strength) {
    return strength >= 1.0f ? 1.0f : 0.9f * strength * strength + 0.1f * strength;
}

// A frame time that is not positive (or not a number) moves nothing.
float clampedFrameTime(double frameTime) {
    return frameTime > 0.0 ? static_cast<float>(std::min(frameTime, rainMaxFrameTime)) : 0.0f;
}

} // namespace

float rainDropWidth(float strength) {
    // Ranges from 0.35 * 0.035 = 0.01225 at strength 0 to 0.035 at strength 1.
    return (0.35f + 0.65f * strength) * 0.035f;
}

RainPool::RainPool() : m_drops(rainPoolSize), m_rng(rainSeed) {
    m_instances.reserve(rainPoolSize);
}

bool RainPool::spawnDrops(RainDrop& drop, const Net::WeatherUpdate& weather, const glm::vec3& camera) {
    const float g = std::clamp(rainIntensityAt(weather, camera.x, camera.z), 0.0f, 1.0f);
    // Sets the drop opacity scale: 0.08 at g 0 and 1.0 at g 1, so alpha falls in 0.45..0.9 times
    // it.
    const float c0 = 0.08f + 0.92f * g * g;
    for (int attempt = 0; attempt < rainSpawnAttempts; ++attempt) {
        // Both draws are taken before the test, also when there are no clouds.
        const float x = camera.x - rainSpawnReach + 2.0f * rainSpawnReach * drawUnitFloat(m_rng);
        const float z = camera.z - rainSpawnReach + 2.0f * rainSpawnReach * drawUnitFloat(m_rng);
        // The test also rejects a column whose intensity is not a number; after rainSpawnAttempts
        // misses, the drop stays dead.
        if (!(rainIntensityAt(weather, x, z) > 0.0f)) {
            continue;
        }
        // Drops spawn 32 to 96 blocks above the camera.
        const float y = camera.y + 32.0f + 64.0f * drawUnitFloat(m_rng);
        // The length scale is 0.45..0.65 at g 0 and 0.8..1.8 at g 1.
        drop.lengthScale = drawFloatIn(m_rng, 0.45f + 0.35f * g, 0.65f + 1.15f * g);
        drop.alpha = drawFloatIn(m_rng, 0.45f * c0, 0.9f * c0);
        drop.position = {x, y, z};
        drop.alive = true;
        return true;
    }
    drop.alive = false;
    return false;
}

bool RainPool::mustRespawn(const RainDrop& drop, const Net::WeatherUpdate& weather, const World& world,
                           const glm::vec3& camera) const {
    const float dx = drop.position.x - camera.x;
    const float dz = drop.position.z - camera.z;
    // Written so that a position that is not a number counts as out of range.
    if (!(dx * dx + dz * dz <= rainKeepDistanceSquared)) {
        return true;
    }
    // Only drops too far below the camera are recycled; there is no upper limit.
    if (camera.y - rainKeepBelow > drop.position.y) {
        return true;
    }
    // Tested inside the bounds before it becomes an integer position.
    const Gl::Point cell{std::round(drop.position.x), std::round(drop.position.y),
                         std::round(drop.position.z)};
    if (cell.isInside(world.getBounds())) {
        const BlockPos p(static_cast<std::int32_t>(cell.x), static_cast<std::int32_t>(cell.y),
                         static_cast<std::int32_t>(cell.z));
        if (!world.getBlock(p).isEmpty()) {
            return true;
        }
    }
    // A column whose rain has stopped, or whose intensity is not a number, also recycles the drop.
    return !(rainIntensityAt(weather, drop.position.x, drop.position.z) > 0.0f);
}

float RainPool::step(const Net::WeatherUpdate& weather, const World& world, const glm::vec3& camera,
                     double frameTime) {
    m_instances.clear();
    const float strength = std::min(rainIntensityAt(weather, camera.x, camera.z, rainSpawnReach), 1.0f);
    // A strength that is not a number counts as no rain: every drop dies and no instances are
    // produced.
    if (!(strength > 0.0f)) {
        for (RainDrop& drop : m_drops) {
            drop.alive = false;
        }
        return 0.0f;
    }

    // Capped at the pool size; e.g. strength 0.5 activates about 27.5 % of the pool, rounded.
    const auto activeCount = static_cast<std::size_t>(
        std::min(std::lround(static_cast<float>(rainPoolSize) * heavyRainShare(strength)),
                 static_cast<long>(rainPoolSize)));
    const float dtc = clampedFrameTime(frameTime);
    // This is the displacement for one frame; a frame time of zero moves nothing.
    const glm::vec3 fall{weather.windX * rainWindShare * dtc, -rainFallSpeed * dtc,
                         weather.windZ * rainWindShare * dtc};

    for (std::size_t i = 0; i < m_drops.size(); ++i) {
        RainDrop& drop = m_drops[i];
        // Drops past the active count are killed, so falling strength thins the pool from its end.
        if (i >= activeCount) {
            drop.alive = false;
            continue;
        }
        // A freshly spawned drop is moved and tested in the same frame; one that finds no rainy
        // column is skipped.
        if (!drop.alive && !spawnDrops(drop, weather, camera)) {
            continue;
        }
        drop.position.y += fall.y;
        drop.position.x += fall.x;
        drop.position.z += fall.z;
        if (mustRespawn(drop, weather, world, camera)) {
            // Shown from the next frame on, if it found a place.
            spawnDrops(drop, weather, camera);
            continue;
        }
        m_instances.push_back({drop.position, drop.lengthScale, drop.alpha});
    }
    return strength;
}

} // namespace Mossgrid::Client
