/*
 * Tests WorldHost's weather step by driving it by hand: after a start and one join the engine is
 * halted, and each tick recomputes active regions before running the weather, since the weather
 * reads them. weatherConfig turns off wind, the water cycle and persistence, so each test enables
 * only what it probes. Tests cover clouds condensing from vapour near players, check intervals and
 * cloud limits, drift, wind changes, rain onto active ground and its shared budget, fades, and the
 * return of cloud water to vapour. Others cover clouds dissolving at a distance, the network
 * weather update, rain coverage, disabled weather, water conservation and replay from a seed.
 */
#include "server/host/WorldHost.h"

#include "core/World.h"
#include "server/simulation/WeatherRules.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

using Server::RainCloud;
using Server::WorldHost;

// One tick per second; regions of 16 blocks of which only the players' own
// are active; no water cycle, no wind, no state file, unless a test says so.
// The small world spans x and z from -32 to 31; the first player stands in
// region (-2, -2), whose centre is (-24, -24).
Server::ServerConfig weatherConfig(const std::filesystem::path& dir) {
    Server::ServerConfig c = makeSmallServerConfig(dir);
    c.network.objectUpdateRateHz = 1;
    c.activity.regionSizeBlocks = 16;
    c.activity.foregroundRadiusRegions = 0;
    c.activity.backgroundRadiusRegions = 0;
    c.activity.deactivationGraceSeconds = 0.0;
    c.waterCycle.enabled = false;
    // Minimum and maximum wind speed of 0 make any drawn wind still, so clouds stay put unless a
    // test sets the wind.
    c.weather.minimumWindSpeed = 0.0;
    c.weather.maximumWindSpeed = 0.0;
    c.weather.persist = false;
    return c;
}

// The water of the ground: the quantity of water blocks, the moisture of the others.
std::uint64_t groundWater(World& world) {
    // Counts both kinds of ground water so conservation checks see water soaked into blocks as
    // well as standing water.
    std::uint64_t total = 0;
    const BlockPos& lo = world.getMinLimits();
    const BlockPos& hi = world.getMaxLimits();
    // The loops stop one short of the maximum limits, which are treated as exclusive.
    for (std::int32_t y = lo.y; y < hi.y; ++y) {
        for (std::int32_t x = lo.x; x < hi.x; ++x) {
            for (std::int32_t z = lo.z; z < hi.z; ++z) {
                const BlockData b = world.getBlock(BlockPos(x, y, z));
                total += b.type() == BlockType::Water ? b.quantity() : b.moisture();
            }
        }
    }
    return total;
}

// Radius 4 with a target equal to the strength and 1000-second timers, so nothing changes the
// cloud's strength or ends its life during a short test.
RainCloud cloudAt(std::uint64_t id, float x, float z, double strength, std::uint64_t water) {
    RainCloud c;
    c.id = id;
    c.x = x;
    c.z = z;
    c.radius = 4.0;
    c.strength = strength;
    c.targetStrength = strength;
    c.targetSecondsRemaining = 1000.0;
    c.lifetimeSecondsRemaining = 1000.0;
    c.waterQuantity = water;
    return c;
}

class WorldHostWeatherTest : public WorldHostFixture {
protected:
    WorldHostWeatherTest() { config = weatherConfig(dir.path()); }

    // Starts the host with one player standing still; returns its region.
    ActiveRegionPos startWithPlayer() {
        startHost();
        join();
        // Halting the engine leaves the weather to tick alone.
        haltEngine();
        host->updateActiveRegions();
        // With one player and a region radius of 0, the set holds just the player's region.
        return *host->activeRegions.playerRegions().begin();
    }

    // Turns the wind to blow along +x at `speed` for a long time.
    void setWind(double direction, double speed) {
        host->windDirection = direction;
        host->windSpeed = speed;
        // 1e9 seconds keeps the wind from being redrawn during a test; direction 0 moves clouds
        // along +x and π/2 along +z.
        host->windSecondsRemaining = 1e9;
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Regions first, so the weather sees the activity of this tick.
            host->updateActiveRegions();
            host->updateWeather();
        }
    }
};

TEST_F(WorldHostWeatherTest, CloudCondensesFromEnoughVapourNearAPlayer) {
    const ActiveRegionPos home = startWithPlayer();
    ASSERT_EQ(home, (ActiveRegionPos{-2, -2}));
    host->waterCycle.addVapor(home, 2000.5);
    host->waterCycle.addVapor({1, 1}, 5000.0); // inactive: no player near
    tick();

    ASSERT_EQ(host->clouds.size(), 1u);
    const RainCloud& cloud = host->clouds[0];
    EXPECT_EQ(cloud.id, 1u);
    EXPECT_EQ(host->nextCloudId, 2u);
    // Traced: 2000.5 units of vapour make a cloud of 2000, leaving 0.5 in the region.
    EXPECT_EQ(cloud.waterQuantity, 2000u); // never more than the region holds, rounded down
    EXPECT_DOUBLE_EQ(host->waterCycle.vaporAt(home), 0.5);
    // The inactive region keeps its 5000 units even though it holds more vapour.
    EXPECT_EQ(host->waterCycle.vaporAt({1, 1}), 5000.0);
    EXPECT_EQ(cloud.radius, 24.0); // the least water gives the smallest cloud
    // The cloud is placed inside the home region, which spans -32 to -16 on both axes.
    EXPECT_GE(cloud.x, -32.0f);
    EXPECT_LE(cloud.x, -16.0f);
    EXPECT_GE(cloud.z, -32.0f);
    EXPECT_LE(cloud.z, -16.0f);
    EXPECT_TRUE(contains(logText(), "Weather")) << logText();
    EXPECT_TRUE(contains(logText(), "cloud 1 condensed at [")) << logText();
    EXPECT_TRUE(contains(logText(), ", water=2000")) << logText();
}

TEST_F(WorldHostWeatherTest, CondensationNeedsThresholdAndMinimumWater) {
    struct Case {
        double threshold;
        std::int32_t minimumWater;
        double vapor;
        bool condenses;
    };
    // A cloud forms only when the vapour reaches both the threshold and the minimum cloud water.
    const Case cases[] = {
        {2000.0, 2000, 1999.9, false}, // below both
        {3000.0, 2000, 2500.0, false}, // below the threshold
        {1000.0, 2000, 1500.0, false}, // below the minimum cloud water
        {1000.0, 1000, 1500.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vapor);
        config.waterCycle.condensationThresholdQuantity = c.threshold;
        config.waterCycle.minimumCloudWaterQuantity = c.minimumWater;
        // Each case starts a host with that case's thresholds.
        const ActiveRegionPos home = startWithPlayer();
        host->waterCycle.addVapor(home, c.vapor);
        tick();
        EXPECT_EQ(host->clouds.size(), c.condenses ? 1u : 0u);
        // Whether or not a cloud formed, vapour plus cloud water equals what was added.
        EXPECT_DOUBLE_EQ(host->waterCycle.vaporAt(home) + static_cast<double>(host->totalCloudWater()),
                         c.vapor);
    }
}

TEST_F(WorldHostWeatherTest, ChecksComeFirstAtOnceThenEveryInterval) {
    config.weather.cloudSpawnCheckSeconds = 20;
    const ActiveRegionPos home = startWithPlayer();
    host->waterCycle.addVapor(home, 2000.0);
    // The first check runs on the first tick.
    tick();
    ASSERT_EQ(host->clouds.size(), 1u);

    host->waterCycle.addVapor(home, 2000.0);
    // 19 more seconds fall short of the 20-second interval; the 20th tick runs the next check.
    tick(19);
    EXPECT_EQ(host->clouds.size(), 1u);
    tick();
    EXPECT_EQ(host->clouds.size(), 2u);
}

TEST_F(WorldHostWeatherTest, NothingCondensesWithoutPlayers) {
    startHost();
    haltEngine();
    host->waterCycle.addVapor({-2, -2}, 9000.0);
    host->clouds.push_back(cloudAt(1, 200.0f, 200.0f, 0.3, 100)); // far away, but no one to be far from
    // With no players no region is active, so nothing condenses and no cloud is dissolved for
    // being far away.
    tick(3);
    ASSERT_EQ(host->clouds.size(), 1u);
    EXPECT_FALSE(host->clouds[0].dissolving);
    EXPECT_EQ(host->waterCycle.vaporAt({-2, -2}), 9000.0);
}

TEST_F(WorldHostWeatherTest, NaturalCloudsStopAtTheirLimit) {
    config.waterCycle.maximumNaturalClouds = 2;
    config.waterCycle.maximumCondensationsPerCheck = 5;
    config.waterCycle.maximumCloudWaterQuantity = 2000;
    config.weather.cloudSpawnCheckSeconds = 1;
    const ActiveRegionPos home = startWithPlayer();
    host->clouds.push_back(cloudAt(50, -24.0f, -24.0f, 0.3, 100));
    host->clouds.back().adminControlled = true; // not counted
    host->waterCycle.addVapor(home, 20000.0);
    // Three checks with up to five condensations each could make many clouds; the limit of 2
    // counts only natural clouds that are not dissolving.
    tick(3);
    // Clouds that dissolve at once (a dissolving first target) free their place.
    const auto active = std::count_if(host->clouds.begin(), host->clouds.end(),
                                      [](const RainCloud& c) { return c.isNatural() && !c.dissolving; });
    EXPECT_EQ(active, 2);
    // 20000 units of vapour plus the admin cloud's 100 stay in vapour and clouds.
    EXPECT_EQ(host->waterCycle.vaporAt(home) + static_cast<double>(host->totalCloudWater()), 20100.0);
}

TEST_F(WorldHostWeatherTest, CloudListNeverOutgrowsAWeatherUpdate) {
    config.waterCycle.maximumNaturalClouds = 1000000;
    const ActiveRegionPos home = startWithPlayer();
    for (std::uint64_t id = 1; id <= Net::MaxWeatherClouds; ++id) {
        host->clouds.push_back(cloudAt(id, -24.0f, -24.0f, 0.1, 1));
        host->clouds.back().adminControlled = true;
    }
    EXPECT_FALSE(host->hasRoomForCloud());
    host->waterCycle.addVapor(home, 5000.0);
    // A direct spawn call is refused before it takes any vapour.
    const bool spawned = withWorld([&](World& world) { return host->spawnRainCloud(world, home); });
    EXPECT_FALSE(spawned);
    EXPECT_EQ(host->waterCycle.vaporAt(home), 5000.0);
    EXPECT_EQ(host->clouds.size(), Net::MaxWeatherClouds);
    // The update carries every cloud of the full list.
    EXPECT_EQ(host->createWeatherUpdate().clouds.size(), Net::MaxWeatherClouds);
}

TEST_F(WorldHostWeatherTest, CloudsDriftWithTheWind) {
    startWithPlayer();
    setWind(0.0, 2.0);
    host->clouds.push_back(cloudAt(1, -24.0f, -24.0f, 0.3, 100));
    host->clouds.push_back(cloudAt(2, -24.0f, -24.0f, 0.3, 100));
    host->clouds.back().adminControlled = true;
    // Three seconds at speed 2 along +x move both clouds 6 blocks, from -24 to -18; admin clouds
    // drift too.
    tick(3);
    for (const RainCloud& cloud : host->clouds) {
        EXPECT_FLOAT_EQ(cloud.x, -18.0f);
        EXPECT_FLOAT_EQ(cloud.z, -24.0f);
    }
    setWind(std::numbers::pi / 2.0, 1.0);
    tick();
    // cos(π/2) is not exactly 0 in floating point, so x is compared with a tolerance.
    EXPECT_NEAR(host->clouds[0].x, -18.0f, 1e-5);
    EXPECT_FLOAT_EQ(host->clouds[0].z, -23.0f);
}

TEST_F(WorldHostWeatherTest, WindChangesWhenItsTimeRunsOut) {
    config.weather.minimumWindSpeed = 1.0;
    config.weather.maximumWindSpeed = 2.0;
    startWithPlayer();
    host->windSecondsRemaining = 1.5;
    const double before = host->windDirection;
    // A one-second tick takes 1.5 down to 0.5 without a new draw; the next tick runs out the time
    // and draws a new wind within the configured speeds.
    tick();
    EXPECT_EQ(host->windDirection, before);
    EXPECT_DOUBLE_EQ(host->windSecondsRemaining, 0.5);
    tick();
    EXPECT_NE(host->windDirection, before);
    EXPECT_GE(host->windSpeed, 1.0);
    EXPECT_GE(host->windSecondsRemaining, 60.0);
}

TEST_F(WorldHostWeatherTest, StrongCloudRainsItsWaterOntoActiveGroundThenFades) {
    startWithPlayer();
    host->clouds.push_back(cloudAt(1, -24.0f, -24.0f, 1.0, 10));
    const std::uint64_t groundBefore = withWorld([](World& world) { return groundWater(world); });
    // Traced: the cloud owes 16 drops of 4 units but holds 10, so all 10 reach the ground and it
    // begins a 5-second fade from strength 1.
    tick(); // 16 drops of 4 units owed, 10 units available
    ASSERT_EQ(host->clouds.size(), 1u);
    EXPECT_EQ(host->clouds[0].waterQuantity, 0u);
    EXPECT_TRUE(host->clouds[0].dissolving);
    EXPECT_DOUBLE_EQ(host->clouds[0].strengthChangePerSecond, -1.0 / 5.0);
    EXPECT_EQ(withWorld([](World& world) { return groundWater(world); }), groundBefore + 10);
    EXPECT_FALSE(host->takeBlockUpdates().empty());

    // Four more seconds leave strength above 0; the fifth ends the fade and removes the cloud.
    tick(4);
    EXPECT_EQ(host->clouds.size(), 1u);
    tick();
    EXPECT_TRUE(host->clouds.empty()); // faded, nothing to give back
    EXPECT_EQ(host->waterCycle.totalVapor(), 0.0);
}

TEST_F(WorldHostWeatherTest, WeakCloudsAndInactiveGroundGetNoRain) {
    startWithPlayer();
    // Strength equal to the rain threshold does not rain; cloud 2 is strong but over region (1,
    // 1), which no player makes active.
    host->clouds.push_back(cloudAt(1, -24.0f, -24.0f, 0.55, 100)); // at the threshold
    host->clouds.push_back(cloudAt(2, 24.0f, 24.0f, 1.0, 100));    // over an inactive region
    tick(3);
    ASSERT_EQ(host->clouds.size(), 2u);
    EXPECT_EQ(host->clouds[0].waterQuantity, 100u);
    EXPECT_EQ(host->clouds[1].waterQuantity, 100u);
    EXPECT_TRUE(host->takeBlockUpdates().empty());
}

TEST_F(WorldHostWeatherTest, RainBudgetIsSharedByAllCloudsOfATick) {
    config.weather.maximumDepositionsPerTick = 3;
    config.weather.depositionsPerSecond = 100;
    startWithPlayer();
    host->clouds.push_back(cloudAt(1, -24.0f, -24.0f, 1.0, 1000));
    host->clouds.push_back(cloudAt(2, -24.0f, -24.0f, 1.0, 1000));
    tick();
    // The tick allows 3 drops of 4 units across all clouds, and the first cloud takes them.
    EXPECT_LE(1000 - host->clouds[0].waterQuantity, 12u); // at most 3 drops of 4
    EXPECT_GT(1000 - host->clouds[0].waterQuantity, 0u);
    EXPECT_EQ(host->clouds[1].waterQuantity, 1000u); // the first cloud used the budget
}

TEST_F(WorldHostWeatherTest, DissolvedCloudReturnsItsWaterToTheRegionBelow) {
    startWithPlayer();
    RainCloud ending = cloudAt(1, -24.0f, -24.0f, 0.3, 700);
    // A lifetime of 0.5 runs out on the first tick, starting a 60-second fade from 0.3.
    ending.lifetimeSecondsRemaining = 0.5;
    host->clouds.push_back(ending);
    RainCloud admin = cloudAt(2, -8.0f, -24.0f, 0.0, 500);
    admin.adminControlled = true;
    // A faded administrator cloud is removed on the first tick without returning its 500 units.
    admin.dissolving = true; // faded administrator cloud: its water is not returned
    host->clouds.push_back(admin);

    tick();
    ASSERT_EQ(host->clouds.size(), 1u);
    EXPECT_TRUE(host->clouds[0].dissolving);
    EXPECT_DOUBLE_EQ(host->clouds[0].strengthChangePerSecond, -0.3 / 60.0);
    EXPECT_EQ(host->waterCycle.totalVapor(), 0.0);
    // After 59 seconds the fade is not over; the 60th tick removes the cloud and its 700 units go
    // to region (-2, -2) beneath (-24, -24).
    tick(58);
    EXPECT_EQ(host->clouds.size(), 1u);
    tick();
    EXPECT_TRUE(host->clouds.empty());
    EXPECT_EQ(host->waterCycle.vaporAt({-2, -2}), 700.0);
    EXPECT_EQ(host->waterCycle.totalVapor(), 700.0);
}

TEST_F(WorldHostWeatherTest, CloudsFarFromEveryPlayerDissolve) {
    config.weather.activeRadius = 10; // reach 15 blocks plus the radius of 4
    startWithPlayer();
    // The cloud centre is 19 blocks from the player's region centre, exactly the reach of 15 plus
    // the cloud's radius of 4.
    host->clouds.push_back(cloudAt(1, -24.0f + 19.0f, -24.0f, 0.3, 100)); // exactly in reach
    host->clouds.push_back(cloudAt(2, -24.0f + 19.5f, -24.0f, 0.3, 100)); // just beyond
    host->clouds.push_back(cloudAt(3, -24.0f + 30.0f, -24.0f, 0.3, 100));
    host->clouds.back().adminControlled = true; // never dissolved for distance
    tick();
    EXPECT_FALSE(host->clouds[0].dissolving);
    EXPECT_TRUE(host->clouds[1].dissolving);
    EXPECT_EQ(host->clouds[1].targetSecondsRemaining, 59.0); // aged in the same step
    EXPECT_DOUBLE_EQ(host->clouds[1].strengthChangePerSecond, -0.3 / 60.0);
    EXPECT_FALSE(host->clouds[2].dissolving);
}

// Cloud states carry id, x, z, radius, strength and rain intensity.
TEST_F(WorldHostWeatherTest, WeatherUpdateCarriesWindAndClouds) {
    config.weather.rainThreshold = 0.5;
    startWithPlayer();
    setWind(std::numbers::pi, 2.0);
    host->clouds.push_back(cloudAt(7, 1.5f, -2.5f, 1.0, 10));
    host->clouds.push_back(cloudAt(8, 3.0f, 4.0f, 0.75, 10));
    host->clouds.push_back(cloudAt(9, 3.0f, 4.0f, 0.9, 0));
    const Net::WeatherUpdate update = host->createWeatherUpdate();
    // Direction π at speed 2 points along -x; the z part is only floating-point rest.
    EXPECT_EQ(update.windX, -2.0f);
    EXPECT_NEAR(update.windZ, 0.0f, 1e-6);
    ASSERT_EQ(update.clouds.size(), 3u);
    EXPECT_EQ(update.clouds[0], (Net::CloudState{7, 1.5f, -2.5f, 4.0f, 1.0f, 1.0f}));
    // The expected intensities fit (strength - threshold) / (1 - threshold): (0.75 - 0.5) / 0.5 =
    // 0.5 and (1 - 0.5) / 0.5 = 1; a cloud without water gives no rain.
    EXPECT_EQ(update.clouds[1].rainIntensity, 0.5f);
    EXPECT_EQ(update.clouds[2].rainIntensity, 0.0f);
}

TEST_F(WorldHostWeatherTest, RainCoverageSumsCloudsOverTheRegionCentre) {
    startWithPlayer();
    EXPECT_EQ(host->rainCoverage({-2, -2}), 0.0);
    // A cloud whose radius of 4 just reaches the centre (-24, -24) counts; 4.5 away does not,
    // whatever its water.
    host->clouds.push_back(cloudAt(1, -24.0f, -20.0f, 0.3, 0));  // 4 from the centre: covers
    host->clouds.push_back(cloudAt(2, -24.0f, -19.5f, 0.9, 10)); // 4.5 away: does not
    EXPECT_DOUBLE_EQ(host->rainCoverage({-2, -2}), 0.3);
    host->clouds.push_back(cloudAt(3, -24.0f, -24.0f, 0.9, 10));
    // 0.3 + 0.9 = 1.2 is capped at 1.
    EXPECT_EQ(host->rainCoverage({-2, -2}), 1.0);
    // Cloud water sums every cloud, covering or not: 0 + 10 + 10.
    EXPECT_EQ(host->totalCloudWater(), 20u);
}

TEST_F(WorldHostWeatherTest, DisabledWeatherFreezes) {
    // Weather off freezes clouds, wind, the check countdown and the water cycle clock, and no
    // state file is saved despite persistence and a 1-second interval.
    config.weather.enabled = false;
    config.weather.persist = true;
    config.weather.saveIntervalSeconds = 1;
    config.waterCycle.enabled = true;
    startWithPlayer();
    setWind(0.0, 2.0);
    host->windSecondsRemaining = 0.5;
    host->clouds.push_back(cloudAt(1, -24.0f, -24.0f, 1.0, 100));
    const RainCloud before = host->clouds[0];
    tick(3);
    EXPECT_EQ(host->clouds[0], before);
    EXPECT_EQ(host->windSecondsRemaining, 0.5);
    EXPECT_EQ(host->cloudCheckCountdown, 0.0);
    EXPECT_EQ(host->waterCycle.clock(), 0.0);
    settleStateFiles();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "world-data" / "weather-state.toml"));
}

// Everything the weather moves, it moves between the vapour, the clouds and
// the ground: the total stays the same through condensing, rain, evaporation,
// fades and returns.
TEST_F(WorldHostWeatherTest, WaterIsConservedAcrossVapourCloudsAndGround) {
    config.waterCycle.enabled = true;
    // 3600 units per hour is one unit per second, so evaporation runs throughout the test.
    config.waterCycle.waterEvaporationQuantityPerHour = 3600.0;
    config.waterCycle.minimumCloudWaterQuantity = 100;
    config.waterCycle.maximumCloudWaterQuantity = 300;
    config.waterCycle.condensationThresholdQuantity = 100.0;
    config.weather.cloudSpawnCheckSeconds = 2;
    // A negative threshold makes every cloud rain in proportion to its strength.
    config.weather.rainThreshold = -1.0; // every cloud rains by its strength
    config.weather.depositionsPerSecond = 40;
    // Lifetimes of 30 to 40 seconds end clouds within the 60-second run, so fades and returns
    // happen too.
    config.weather.minimumCloudLifetimeSeconds = 30;
    config.weather.maximumCloudLifetimeSeconds = 40;
    config.weather.maximumWindSpeed = 0.5;
    config.weather.minimumStrengthTransitionSeconds = 5; // dissolving targets fade within the run
    config.weather.maximumStrengthTransitionSeconds = 10;
    config.activity.foregroundRadiusRegions = 1;
    config.activity.backgroundRadiusRegions = 2;
    const ActiveRegionPos home = startWithPlayer();
    host->waterCycle.addVapor(home, 1500.0);
    host->waterCycle.addVapor({home.x + 1, home.z}, 800.0);

    const auto total = [&] {
        const std::uint64_t ground = withWorld([](World& world) { return groundWater(world); });
        return static_cast<double>(ground) + host->waterCycle.totalVapor() +
               static_cast<double>(host->totalCloudWater());
    };
    const double start = total();
    for (int i = 0; i < 6; ++i) {
        tick(10);
        // A tolerance of 1e-6 absorbs floating-point rounding in the vapour totals.
        EXPECT_NEAR(total(), start, 1e-6) << "after " << (i + 1) * 10 << " s";
    }
    EXPECT_GE(host->nextCloudId, 3u);
    EXPECT_FALSE(host->takeBlockUpdates().empty()); // rain and evaporation changed blocks

    // End every cloud's life without rain: the fades run out and the water
    // they still hold goes back to the vapour.
    ASSERT_FALSE(host->clouds.empty());
    ASSERT_GT(host->totalCloudWater(), 0u);
    std::vector<std::uint64_t> ending;
    for (RainCloud& cloud : host->clouds) {
        cloud.lifetimeSecondsRemaining = 0.5;
        ending.push_back(cloud.id);
    }
    // With rain stopped, the water the ending clouds hold can leave only by returning to vapour.
    host->config.weather.depositionsPerSecond = 0;
    // 65 seconds outlast the longest fade of 10 seconds; new clouds may form meanwhile, so only
    // the ending ids are checked.
    tick(65);
    for (const RainCloud& cloud : host->clouds) {
        EXPECT_EQ(std::count(ending.begin(), ending.end(), cloud.id), 0) << cloud.id;
    }
    EXPECT_NEAR(total(), start, 1e-6);
}

// The weather after one step of a run.
struct WeatherStep {
    double windDirection, windSpeed;
    std::vector<RainCloud> clouds;
    // The defaulted comparison checks the wind and every field of every cloud.
    friend bool operator==(const WeatherStep&, const WeatherStep&) = default;
};

// A seed and a tick history give one weather: the same run twice has the
// same wind and clouds at every step; another seed gives another weather.
TEST(WorldHostWeatherSeedTest, SameSeedReplaysTheSameWeather) {
    TempDir dir;
    // Each run uses its own directory and host, so no state passes between runs.
    const auto run = [&dir](const std::string& name, std::int32_t seed) {
        std::filesystem::create_directories(dir.path() / name);
        Server::ServerConfig c = weatherConfig(dir.path() / name);
        c.weather.randomSeed = seed;
        c.weather.minimumWindSpeed = 0.5;
        c.weather.maximumWindSpeed = 2.0;
        c.weather.minimumWindChangeSeconds = 5;
        c.weather.maximumWindChangeSeconds = 10;
        c.weather.cloudSpawnCheckSeconds = 3;
        c.weather.rainThreshold = 0.2;
        c.waterCycle.minimumCloudWaterQuantity = 100;
        c.waterCycle.maximumCloudWaterQuantity = 400;
        c.waterCycle.condensationThresholdQuantity = 100.0;
        c.waterCycle.maximumCondensationsPerCheck = 2;
        c.weather.minimumCloudLifetimeSeconds = 30;
        c.weather.maximumCloudLifetimeSeconds = 30;
        WorldHost host(c);
        host.start();
        PlayerProfile profile;
        profile.uuid = "uuid-seed";
        host.createPlayerForSession(profile);
        // Stopping and joining the engine leaves the weather to the loop below.
        host.engine->stopRequested = true;
        host.engine->join();
        std::vector<WeatherStep> history;
        for (int i = 0; i < 60; ++i) {
            // Every 10 steps 700 units of vapour go to the player's region so clouds keep
            // condensing.
            if (i % 10 == 0) {
                host.updateActiveRegions();
                host.waterCycle.addVapor(*host.activeRegions.playerRegions().begin(), 700.0);
            }
            host.updateActiveRegions();
            host.updateWeather();
            history.push_back({host.windDirection, host.windSpeed, host.clouds});
        }
        return history;
    };

    const std::vector<WeatherStep> first = run("a", 424242);
    const std::vector<WeatherStep> again = run("b", 424242);
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(first.back().clouds.empty());
    // A different seed must give a different history.
    EXPECT_FALSE(first == run("c", 7));
}

TEST(WorldHostWeatherSeedTest, FirstWindComesFromTheSeed) {
    TempDir dir;
    // A seed of 1337 is used as is, while the negative seed -5 is expected to run as 0.
    const std::pair<std::int32_t, std::uint64_t> seeds[] = {{1337, 1337}, {-5, 0}};
    for (const auto& [configured, used] : seeds) {
        std::filesystem::create_directories(dir.path() / std::to_string(configured));
        Server::ServerConfig c = makeSmallServerConfig(dir.path() / std::to_string(configured));
        c.weather.persist = false;
        c.weather.randomSeed = configured;
        const WorldHost host(c);
        Mossgrid::RandomEngine random(used);
        const Server::Wind wind = Server::drawWind(random, c.weather);
        EXPECT_EQ(host.windDirection, wind.direction);
        EXPECT_EQ(host.windSpeed, wind.speed);
        EXPECT_EQ(host.windSecondsRemaining, wind.secondsRemaining);
    }
}

} // namespace
} // namespace Mossgrid::Test
