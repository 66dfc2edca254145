// The world host's weather: the wind, clouds condensing from the regional
// vapour near players, drifting, raining and dissolving, the weather step
// that also drives the water cycle, and the weather message for clients.

#include "server/host/WorldHost.h"

#include "core/World.h"
#include "server/simulation/WeatherRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Mossgrid::Server {

namespace {

// Fade times handed to startFade: the first when updateRainClouds finds a cloud with no water
// left, the second when updateNaturalClouds finds a natural cloud beyond the reach of every player
// cluster.
constexpr double rainFadeSeconds = 5.0;  // a cloud that rained its last water
constexpr double dissolveSeconds = 60.0; // out of reach of every player

} // namespace

// Runs each tick under the world lock in a fixed order: the water cycle, then the clustering of
// player regions, the cloud check when its countdown expires, and the rain step. The save
// countdown runs after the lock is released.
void WorldHost::updateWeather() {
    if (!config.weather.enabled) {
        return;
    }
    std::unique_lock<std::mutex> lock(guardedWorld.mutex);
    if (!guardedWorld.world) {
        return;
    }
    World& world = *guardedWorld.world;

    // Each player region stands for its players at its horizontal centre, with y left at 0. For
    // example, a region size of 32 and region x = 2 gives (2 + 0.5) * 32 = 80.
    const float s = static_cast<float>(activeRegions.regionSizeBlocks());
    std::vector<Gl::Point> players;
    for (const ActiveRegionPos& r : activeRegions.playerRegions()) {
        players.push_back({(static_cast<float>(r.x) + 0.5f) * s, 0.0f, (static_cast<float>(r.z) + 0.5f) * s});
    }
    const double dt = tickSeconds();

    if (config.waterCycle.enabled) {
        // The phase is the fraction of the current day. Daylight is 0 at phase 0, since
        // (sin(-pi/2) + 0.12) / 0.3 is negative and is clamped to 0. It is 0.4 at phase 0.25 and 1
        // at phase 0.5, where 1.12 / 0.3 is clamped to 1.
        const double phase = absoluteDays - std::floor(absoluteDays);
        WaterCycleEnvironment environment;
        environment.daylight =
            std::clamp((std::sin(2.0 * std::numbers::pi * (phase - 0.25)) + 0.12) / 0.3, 0.0, 1.0);
        // Wind is kept as a direction in radians and a speed, and turned into an x/z velocity
        // here. createWeatherUpdate and updateRainClouds do the same.
        environment.windX = std::cos(windDirection) * windSpeed;
        environment.windZ = std::sin(windDirection) * windSpeed;
        environment.windSpeed = windSpeed;
        // The water cycle reads the cloud cover through this callback. It sees the clouds as the
        // previous tick left them, because updateRainClouds runs later in this tick.
        environment.rainAt = [this](ActiveRegionPos region) { return rainCoverage(region); };
        waterCycle.update(world, activeRegions, waterCycleConfig(), environment, dt,
                          [this](const BlockData& block) { onWeatherBlockChanged(block); });
    }

    const std::vector<Gl::Point> clusters = clusterActiveRegionCenters(players);

    // The countdown is reset to at least 1 second, so a configured 0 or a negative value does not
    // run the check on every tick.
    cloudCheckCountdown -= dt;
    if (cloudCheckCountdown <= 0.0) {
        updateNaturalClouds(world, clusters);
        cloudCheckCountdown = std::max(1, config.weather.cloudSpawnCheckSeconds);
    }

    // Rain, drift and ageing run on every tick, whether or not the cloud check ran.
    updateRainClouds(world, dt);
    // The state file holds nothing of the world: it is written without
    // keeping the engine waiting for the disk.
    lock.unlock();

    if (config.weather.persist) {
        weatherSaveCountdown -= dt;
        if (weatherSaveCountdown <= 0.0) {
            saveWeatherState();
            weatherSaveCountdown = std::max(1, config.weather.saveIntervalSeconds);
        }
    }
}

// Each block changed by rain or by the water cycle wakes the material simulation within radius 1
// and is queued for the block-update broadcast.
void WorldHost::onWeatherBlockChanged(const BlockData& block) {
    materialSimulation.activateRegion(block.position, 1);
    queueBlockUpdate(block);
}

Net::WeatherUpdate WorldHost::createWeatherUpdate() const {
    Net::WeatherUpdate update;
    update.windX = static_cast<float>(std::cos(windDirection) * windSpeed);
    update.windZ = static_cast<float>(std::sin(windDirection) * windSpeed);
    // The list is kept within what one update carries; this bound only makes
    // sure that the broadcast can always be encoded.
    const std::size_t count = std::min<std::size_t>(clouds.size(), Net::MaxWeatherClouds);
    update.clouds.reserve(count);
    // Only the first count clouds are sent. Because the cloud vector is compacted in order, these
    // are the oldest surviving clouds.
    for (std::size_t i = 0; i < count; ++i) {
        const RainCloud& cloud = clouds[i];
        update.clouds.push_back({cloud.id, cloud.x, cloud.z, static_cast<float>(cloud.radius),
                                 static_cast<float>(cloud.strength),
                                 static_cast<float>(cloudRainIntensity(cloud))});
    }
    return update;
}

// The new direction, speed and duration all come from weatherRandom, the same generator used for
// cloud draws.
void WorldHost::chooseWind() {
    const Wind wind = drawWind(weatherRandom, config.weather);
    windDirection = wind.direction;
    windSpeed = wind.speed;
    windSecondsRemaining = wind.secondsRemaining;
}

void WorldHost::chooseCloudStrengthTarget(RainCloud& cloud) {
    drawStrengthTarget(cloud, weatherRandom, config.weather);
}

// All clouds move by the same wind displacement, velocity times dt. The deposition budget is
// shared by every cloud in one tick, so clouds earlier in the vector claim it first.
void WorldHost::updateRainClouds(World& world, double dt) {
    windSecondsRemaining -= dt;
    if (windSecondsRemaining <= 0.0) {
        chooseWind();
    }
    const double vx = std::cos(windDirection) * windSpeed * dt;
    const double vz = std::sin(windDirection) * windSpeed * dt;
    // The budget is at least 1: a configured 0 or a negative value still allows one deposition per
    // tick.
    std::uint64_t budget = static_cast<std::uint64_t>(std::max(1, config.weather.maximumDepositionsPerTick));
    const auto onBlockChanged = [this](const BlockData& block) { onWeatherBlockChanged(block); };

    for (RainCloud& cloud : clouds) {
        driftCloud(cloud, vx, vz);
        ageCloud(cloud, dt, weatherRandom, config.weather);

        if (cloud.waterQuantity > 0) {
            const double intensity = cloudRainIntensity(cloud);
            if (intensity > 0.0 && budget > 0) {
                const ActiveRegionPos region = activeRegions.regionOf(cloud.point());
                // Rain falls only while the cloud's region is not Inactive. Elsewhere the cloud
                // still drifts and ages but keeps its water.
                if (activeRegions.levelOf(region) != ActivityLevel::Inactive) {
                    RainRequest request;
                    request.radius = rainRadius(cloud);
                    // For example, 20 depositions per second at intensity 0.5 gives 10 per second.
                    // A negative configured rate gives 0.
                    request.depositionsPerSecond =
                        std::max(0, config.weather.depositionsPerSecond) * intensity;
                    request.quantityPerDeposition =
                        static_cast<std::uint8_t>(std::clamp(config.weather.quantityPerDeposition, 1, 255));
                    request.maximumDepositionsPerTick = budget;
                    request.waterAvailable = cloud.waterQuantity;
                    const RainDepositionResult result =
                        rainDeposition.deposit(world, {cloud.point()}, request, dt, onBlockChanged);
                    // The min calls keep these unsigned values from wrapping below zero if the
                    // result reports more than remains.
                    cloud.waterQuantity -= std::min(cloud.waterQuantity, result.deposited);
                    budget -= std::min(budget, result.attempts);
                }
            }
        }
        // The dissolving flag makes sure a dry cloud starts its fade only once, not again on every
        // tick.
        if (cloud.waterQuantity == 0 && !cloud.dissolving) {
            startFade(cloud, rainFadeSeconds);
        }
    }

    // A stable in-place compaction. Faded clouds give their remaining water back before they are
    // dropped, and the survivors keep their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        if (clouds[i].hasFaded()) {
            returnCloudWater(clouds[i]);
        } else {
            if (kept != i) {
                clouds[kept] = clouds[i];
            }
            ++kept;
        }
    }
    clouds.resize(kept);
}

// Returns false when there is no room, when the region's vapour is below the minimum, or when the
// removal yields too little. In that last case the removed vapour is put back, so no water is
// lost.
bool WorldHost::spawnRainCloud(World& world, ActiveRegionPos region) {
    // Every cloud goes into each weather update, which cannot carry more.
    if (!hasRoomForCloud()) {
        return false;
    }
    const CondensationBounds bounds = condensationBounds(config);
    const double vapor = waterCycle.vaporAt(region);
    if (vapor < static_cast<double>(bounds.minimumWater)) {
        return false;
    }
    // For example, with vapour 150.7, bounds 50..200 and a draw of 180, the request is min(150,
    // 180) = 150.
    const std::int64_t wanted = drawUniformInteger(weatherRandom, bounds.minimumWater, bounds.maximumWater);
    const double taken =
        waterCycle.removeVapor(region, std::min(std::floor(vapor), static_cast<double>(wanted)));
    // removeVapor can return less than was asked for, so the amount actually taken is checked
    // again.
    if (taken < static_cast<double>(bounds.minimumWater)) {
        waterCycle.addVapor(region, taken);
        return false;
    }

    // Ids only grow. The next id is saved with the weather state, so ids stay unique after a
    // restart.
    const std::uint64_t id = nextCloudId++;
    clouds.push_back(condenseCloud(weatherRandom, config, id, region, activeRegions.regionSizeBlocks(),
                                   world.getMinLimits(), world.getMaxLimits(), taken));
    const RainCloud& cloud = clouds.back();
    logger->log(2, "Weather", [&cloud](std::ostream& out) {
        out << "cloud " << cloud.id << " condensed at " << cloud.point() << ", radius=" << cloud.radius
            << ", strength=" << cloud.strength << ", water=" << cloud.waterQuantity;
    });
    return true;
}

// First fades natural clouds that are out of reach. It then counts the natural clouds that are not
// dissolving, and condenses new ones from a rotating window of vapour regions.
void WorldHost::updateNaturalClouds(World& world, const std::vector<Gl::Point>& clusters) {
    if (clusters.empty()) {
        return;
    }
    // For example, with an active radius of 64 and a cloud radius of 32, a cloud counts as near
    // when its centre is within 96 + 32 = 128 of a cluster centre.
    const double reach = 1.5 * std::max(1, config.weather.activeRadius);
    for (RainCloud& cloud : clouds) {
        const bool near = std::any_of(clusters.begin(), clusters.end(), [&](const Gl::Point& c) {
            return std::hypot(static_cast<double>(cloud.x) - c.x, static_cast<double>(cloud.z) - c.z) <=
                   reach + cloud.radius;
        });
        if (!near && cloud.isNatural() && !cloud.dissolving) {
            startFade(cloud, dissolveSeconds);
        }
    }

    // The count is taken after the fading above, so clouds that just started dissolving free their
    // places.
    const auto natural = std::count_if(clouds.begin(), clouds.end(),
                                       [](const RainCloud& c) { return c.isNatural() && !c.dissolving; });
    const std::int64_t room = std::int64_t{config.waterCycle.maximumNaturalClouds} - natural;
    if (room <= 0) {
        return;
    }

    const std::vector<RegionVapor> candidates = waterCycle.vaporRegions();
    if (candidates.empty()) {
        return;
    }
    const std::uint64_t n = candidates.size();
    // k is the number of regions scanned per check, between 0 and n. A negative configured value
    // scans none.
    const std::uint64_t k =
        std::min<std::uint64_t>(std::max(0, config.waterCycle.maximumCondensationRegionsPerCheck), n);
    std::vector<ActiveRegionPos> eligible;
    for (std::uint64_t i = 0; i < k; ++i) {
        // The cursor rotates the scan window. For example, n = 10, cursor 8 and k = 4 visit
        // indices 8, 9, 0 and 1, and the cursor becomes 2.
        const RegionVapor& candidate = candidates[(condensationCursor + i) % n];
        if (activeRegions.levelOf(candidate.region) != ActivityLevel::Inactive &&
            candidate.vapor >= config.waterCycle.condensationThresholdQuantity &&
            candidate.vapor >= static_cast<double>(config.waterCycle.minimumCloudWaterQuantity)) {
            eligible.push_back(candidate.region);
        }
    }
    condensationCursor = (condensationCursor + k) % n;
    if (eligible.empty()) {
        return;
    }

    // Eligible regions are used in turn. For example, m = 3 with regions A and B condenses in A,
    // B, A. The loop stops at the first region that fails to condense.
    const std::int64_t m = std::min<std::int64_t>(room, config.waterCycle.maximumCondensationsPerCheck);
    for (std::int64_t j = 0; j < m; ++j) {
        if (!spawnRainCloud(world, eligible[static_cast<std::size_t>(j) % eligible.size()])) {
            break;
        }
    }
}

std::vector<Gl::Point> WorldHost::clusterActiveRegionCenters(const std::vector<Gl::Point>& points) const {
    return clusterPoints(points, config.weather.activeRadius);
}

double WorldHost::cloudRainIntensity(const RainCloud& cloud) const {
    return rainIntensity(cloud, config.weather.rainThreshold);
}

// Adds the strength of every cloud whose centre lies within its radius of the region centre, then
// clamps the sum. For example, 0.4 + 0.8 gives 1.
double WorldHost::rainCoverage(ActiveRegionPos region) const {
    const double s = activeRegions.regionSizeBlocks();
    const double cx = (region.x + 0.5) * s;
    const double cz = (region.z + 0.5) * s;
    double cover = 0.0;
    for (const RainCloud& cloud : clouds) {
        if (std::hypot(static_cast<double>(cloud.x) - cx, static_cast<double>(cloud.z) - cz) <=
            cloud.radius) {
            cover += cloud.strength;
        }
    }
    return std::clamp(cover, 0.0, 1.0);
}

// Every cloud counts here, including dissolving clouds and clouds that are not natural.
std::uint64_t WorldHost::totalCloudWater() const {
    std::uint64_t total = 0;
    for (const RainCloud& cloud : clouds) {
        total += cloud.waterQuantity;
    }
    return total;
}

// Only natural clouds give their water back to the region below them. The water of any other cloud
// is not added to any region.
void WorldHost::returnCloudWater(const RainCloud& cloud) {
    if (cloud.isNatural() && cloud.waterQuantity > 0) {
        waterCycle.addVapor(activeRegions.regionOf(cloud.point()), static_cast<double>(cloud.waterQuantity));
    }
}

bool WorldHost::hasRoomForCloud() const {
    return clouds.size() < Net::MaxWeatherClouds;
}

} // namespace Mossgrid::Server
