/*
 * Tests how WorldHost keeps its weather in weather-state.toml: wind, the next cloud id, vapour per
 * region, and clouds. A host reads the file when it is constructed and writes it on stop when
 * persistence is on, so replacing one host with another saves the weather and then reloads it.
 * Tests cover exact output lines, lenient reading that drops or defaults bad entries, files set
 * aside whole when a value cannot be used, the cap on loaded clouds, disabled persistence, save
 * failures and periodic saves.
 */
#include "server/host/WorldHost.h"

#include "server/simulation/WeatherRules.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

using Server::RainCloud;

// The fractional values expose any digits lost in a text round trip, and the water quantity is
// above zero, so a load keeps the cloud.
RainCloud storedCloud(std::uint64_t id, float x, float z) {
    RainCloud c;
    c.id = id;
    c.x = x;
    c.z = z;
    c.radius = 31.25;
    c.strength = 0.1;
    c.targetStrength = 0.7;
    c.strengthChangePerSecond = 0.0123;
    c.targetSecondsRemaining = 44.5;
    c.lifetimeSecondsRemaining = 612.75;
    c.waterQuantity = 4321;
    return c;
}

class WorldHostWeatherStateTest : public WorldHostFixture {
protected:
    WorldHostWeatherStateTest() {
        config.activity.regionSizeBlocks = 16;
        // The data directory must exist before any host, since loadFrom writes the state file
        // ahead of building one.
        std::filesystem::create_directories(dataDir());
    }

    std::filesystem::path dataDir() const { return dir.path() / "world-data"; }
    std::filesystem::path stateFile() const { return dataDir() / "weather-state.toml"; }
    std::filesystem::path keptAside() const { return dataDir() / "weather-state.toml.bad"; }

    // A host that loads `text` as its weather state file (a host built
    // before goes first, since its stop saves the weather).
    Server::WorldHost& loadFrom(const std::string& text) {
        host.reset();
        TempDir::writeFile(stateFile(), text);
        // Construction reads the file, so the new host's weather is loaded when this returns.
        return buildHost();
    }

    // The wind a host draws when it loads none.
    Server::Wind seedWind() const {
        // The same seed and weather config give the same draw, so this reproduces the starting
        // wind of a host that loaded nothing.
        RandomEngine random(static_cast<std::uint64_t>(config.weather.randomSeed));
        return Server::drawWind(random, config.weather);
    }
};

TEST_F(WorldHostWeatherStateTest, RestartRestoresWindVapourAndClouds) {
    buildHost();
    host->windDirection = 1.2345678901234567;
    host->windSpeed = 0.1;
    host->windSecondsRemaining = 77.7;
    host->nextCloudId = 42;
    // A tiny vapour amount of 1e-3 must still survive the round trip.
    host->waterCycle.addVapor({-3, 7}, 1234.5);
    host->waterCycle.addVapor({2, -1}, 1e-3);
    host->clouds.push_back(storedCloud(40, 100.1f, -7.3f));
    RainCloud dissolving = storedCloud(12, 3.0f, 4.0f);
    dissolving.dissolving = true;
    dissolving.targetStrength = 0.0;
    host->clouds.push_back(dissolving);
    RainCloud admin = storedCloud(41, -20.5f, 16.0f);
    admin.adminControlled = true;
    // y is not saved, so the expected copy below sets it back to 0.
    admin.y = 9.0f; // not stored
    host->clouds.push_back(admin);
    const std::vector<Mossgrid::RegionVapor> vapor = host->waterCycle.vaporRegions();
    std::vector<RainCloud> clouds = host->clouds;
    clouds[2].y = 0.0f;

    // Building replaces the host: the old one's stop writes the file the new one reads.
    buildHost(); // the first host stops and saves; the new one loads
    EXPECT_EQ(host->windDirection, 1.2345678901234567);
    EXPECT_EQ(host->windSpeed, 0.1);
    EXPECT_EQ(host->windSecondsRemaining, 77.7);
    EXPECT_EQ(host->nextCloudId, 42u);
    EXPECT_EQ(host->waterCycle.vaporRegions(), vapor);
    EXPECT_EQ(host->clouds, clouds);
    // No log line under the Weather topic shows the load met nothing to reject.
    EXPECT_FALSE(contains(logText(), "Weather")) << logText();
}

TEST_F(WorldHostWeatherStateTest, FileHoldsExactLines) {
    config.weather.persist = true;
    buildHost();
    // 5π/4 is written with 17 significant digits (3.9269908169872414), while whole numbers such as
    // 2 and 60 carry no decimal point.
    host->windDirection = 5.0 * std::numbers::pi / 4.0;
    host->windSpeed = 2.0;
    host->windSecondsRemaining = 60.0;
    // Stop saves even though the host was never started.
    host->stop();
    EXPECT_EQ(TempDir::readFile(stateFile()), "[weather]\n"
                                              "next_cloud_id = 1\n"
                                              "wind_direction = 3.9269908169872414\n"
                                              "wind_speed = 2\n"
                                              "wind_seconds_remaining = 60\n");

    host->waterCycle.addVapor({-3, 0}, 0.1);
    RainCloud cloud = storedCloud(7, 100.1f, -2.0f);
    cloud.dissolving = true;
    host->clouds.push_back(cloud);
    // A second stop saves again, now with one atmosphere and one cloud table after the weather
    // table.
    host->stop();
    const std::string text = TempDir::readFile(stateFile());
    EXPECT_TRUE(contains(text, "wind_seconds_remaining = 60\n"
                               "\n"
                               "[[atmosphere]]\n"
                               "region_x = -3\n"
                               "region_z = 0\n"
                               "vapor_quantity = 0.10000000000000001\n"
                               "\n"
                               "[[cloud]]\n"
                               "id = 7\n"
                               "x = 100.09999847412109\n"
                               "z = -2\n"
                               "radius = 31.25\n"
                               "strength = 0.10000000000000001\n"
                               "target_strength = 0.69999999999999996\n"
                               "strength_change_per_second = 0.0123\n"
                               "target_seconds_remaining = 44.5\n"
                               "lifetime_seconds_remaining = 612.75\n"
                               "water_quantity = 4321\n"
                               "dissolving = true\n"
                               "admin_controlled = false\n"))
        << text;
}

// With no file, the host keeps the wind drawn from the seed, the first cloud id and no clouds.
TEST_F(WorldHostWeatherStateTest, MissingFileLeavesTheConstructedWeather) {
    buildHost();
    const Server::Wind wind = seedWind();
    EXPECT_EQ(host->windDirection, wind.direction);
    EXPECT_EQ(host->windSecondsRemaining, wind.secondsRemaining);
    EXPECT_EQ(host->nextCloudId, 1u);
    EXPECT_TRUE(host->clouds.empty());
    EXPECT_FALSE(contains(logText(), "Weather")) << logText();
}

TEST_F(WorldHostWeatherStateTest, EntriesAreReadLeniently) {
    // Traced entries: 3.0 counts as the integer 3, but 3.5 is not a whole number and becomes 0,
    // giving region (0, 1); the later (3, -2) entry replaces the first; vapour 0 and -4 are
    // dropped.
    loadFrom("[weather]\n"
             "next_cloud_id = 5\n"
             "wind_direction = 1\n"
             "wind_speed = 2\n" // integers where floats are meant
             "wind_seconds_remaining = 30\n"
             "[[atmosphere]]\nregion_x = 3.0\nregion_z = -2\nvapor_quantity = 10\n"
             "[[atmosphere]]\nregion_x = 3.5\nregion_z = 1\nvapor_quantity = 20.5\n" // region (0, 1)
             "[[atmosphere]]\nregion_x = 3\nregion_z = -2\nvapor_quantity = 11\n"    // replaces the first
             "[[atmosphere]]\nregion_x = 8\nregion_z = 8\nvapor_quantity = 0\n"
             "[[atmosphere]]\nregion_x = 9\nregion_z = 9\nvapor_quantity = -4\n"
             "[[cloud]]\nid = 1\nx = 1.5\nz = 2\nwater_quantity = 300.0\nstrength = 1.5\n"
             "target_strength = -0.2\n"
             "[[cloud]]\nid = 2\nwater_quantity = 10\nstrength = 0.4\nadmin_controlled = 1\n"
             "[[cloud]]\nwater_quantity = 10\n"         // no id
             "[[cloud]]\nid = 0\nwater_quantity = 10\n" // id 0
             "[[cloud]]\nid = 3\nwater_quantity = 0\n"  // no water
             "[[cloud]]\nid = 4\nwater_quantity = -5\n" // negative: default 0
             "[[cloud]]\nid = 5\nwater_quantity = 1\nradius = 0\n"
             "[[cloud]]\nid = 6\nwater_quantity = 1\nradius = -3\n"
             "[[cloud]]\nid = 7\nwater_quantity = 1\nx = 1e39\n" // beyond the float range
             "[[cloud]]\nid = 8\nwater_quantity = 1\nz = 3.4028234663852886e38\n"
             "[[cloud]]\nid = 9\nwater_quantity = 1\nx = \"far\"\ndissolving = true\n");
    // Integer entries are read into the floating wind fields unchanged.
    EXPECT_EQ(host->windDirection, 1.0);
    EXPECT_EQ(host->windSpeed, 2.0);
    EXPECT_EQ(host->windSecondsRemaining, 30.0);
    EXPECT_EQ(host->waterCycle.vaporRegions(),
              (std::vector<Mossgrid::RegionVapor>{{{0, 1}, 20.5}, {{3, -2}, 11.0}}));

    std::vector<std::uint64_t> ids;
    for (const RainCloud& c : host->clouds) {
        ids.push_back(c.id);
    }
    // Clouds 3 to 7 and the ones without an id or with id 0 are gone: no water, a radius of 0 or
    // less, or an x beyond the float range drops a cloud.
    ASSERT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 8, 9}));
    const RainCloud& first = host->clouds[0];
    EXPECT_EQ(first.x, 1.5f);
    EXPECT_EQ(first.z, 2.0f);
    EXPECT_EQ(first.waterQuantity, 300u);
    // Strength 1.5 is clamped to 1 and target -0.2 to 0; missing radius, target time and lifetime
    // become 32, 1 and 300.
    EXPECT_EQ(first.strength, 1.0);
    EXPECT_EQ(first.targetStrength, 0.0);
    EXPECT_EQ(first.radius, 32.0);
    EXPECT_EQ(first.targetSecondsRemaining, 1.0);
    EXPECT_EQ(first.lifetimeSecondsRemaining, 300.0);
    EXPECT_FALSE(first.adminControlled);
    EXPECT_EQ(host->clouds[1].targetStrength, 0.4); // missing: the strength
    EXPECT_TRUE(host->clouds[1].adminControlled);
    // The largest finite float is within range and kept exactly.
    EXPECT_EQ(host->clouds[2].z, std::numeric_limits<float>::max());
    EXPECT_EQ(host->clouds[3].x, 0.0f); // wrong type: default
    EXPECT_TRUE(host->clouds[3].dissolving);
    // The stored next id was 5, but cloud 9 needs at least 10 so new clouds never reuse a loaded
    // id.
    EXPECT_EQ(host->nextCloudId, 10u); // raised past the largest id
    EXPECT_FALSE(contains(logText(), "Weather")) << logText();
}

TEST_F(WorldHostWeatherStateTest, NextCloudIdKeepsItsValueUnlessAStoredCloudNeedsMore) {
    // Each pair is the text after the weather table and the next id expected: the stored value
    // stays unless it is invalid or a loaded cloud needs a larger one.
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"next_cloud_id = 5\n[[cloud]]\nid = 3\nwater_quantity = 1\n", 5},
        {"next_cloud_id = 5\n[[cloud]]\nid = 9\nwater_quantity = 1\n", 10},
        {"next_cloud_id = -2\n", 1}, // wrong value: the current one
        {"next_cloud_id = 0\n", 1},  // 0 would give the next cloud an id that loads refuse
        {"next_cloud_id = 9223372036854775807\n", 9223372036854775807u},
    };
    for (const auto& [text, expected] : cases) {
        // wind_seconds_remaining is set so the file has a full weather table besides the key under
        // test.
        loadFrom("[weather]\nwind_seconds_remaining = 1\n" + text);
        EXPECT_EQ(host->nextCloudId, expected) << text;
    }
}

// A finite float too large for an integer key is a value that does not fit:
// the key's default, which drops a cloud without an id or water.
TEST_F(WorldHostWeatherStateTest, HugeFloatsInIntegerKeysTakeTheirDefaults) {
    // Traced: 1e19 exceeds the integer range so the next id takes its default 1; region x 1e30 and
    // region z -9223372036854775808.0 both become 0; the cloud with id 1e30 and the one with water
    // 2^63 lose their id or water and are dropped.
    loadFrom("[weather]\nnext_cloud_id = 1e19\nwind_speed = 1.5\nwind_seconds_remaining = 100\n"
             "[[atmosphere]]\nregion_x = 1e30\nregion_z = 2\nvapor_quantity = 5\n"
             "[[atmosphere]]\nregion_x = 4\nregion_z = -9223372036854775808.0\nvapor_quantity = 6\n"
             "[[cloud]]\nid = 1e30\nwater_quantity = 10\n"
             "[[cloud]]\nid = 4\nwater_quantity = 9223372036854775808.0\n"
             "[[cloud]]\nid = 5\nwater_quantity = 10\n");
    // These values do not fit but are finite, so the file is not set aside and nothing is logged.
    EXPECT_FALSE(std::filesystem::exists(keptAside()));
    EXPECT_FALSE(contains(logText(), "Weather")) << logText();
    EXPECT_EQ(host->windSpeed, 1.5);
    EXPECT_EQ(host->windSecondsRemaining, 100.0);
    EXPECT_EQ(host->waterCycle.vaporRegions(),
              (std::vector<Mossgrid::RegionVapor>{{{0, 2}, 5.0}, {{4, 0}, 6.0}}));
    ASSERT_EQ(host->clouds.size(), 1u);
    EXPECT_EQ(host->clouds[0].id, 5u);
    EXPECT_EQ(host->nextCloudId, 6u); // the default 1, raised past the stored cloud
}

// A file that does not parse, or holds a value that cannot be used as a
// number, is set aside whole: nothing of it is applied, and the next save
// cannot overwrite what it held.
TEST_F(WorldHostWeatherStateTest, BrokenFilesAreKeptAsideAndIgnored) {
    // A valid start whose values would show in the checks below if any part of a broken file were
    // applied.
    const std::string valid =
        "[weather]\nnext_cloud_id = 50\nwind_speed = 1.5\nwind_seconds_remaining = 100\n"
        "[[atmosphere]]\nregion_x = 1\nregion_z = 1\nvapor_quantity = 500\n"
        "[[cloud]]\nid = 3\nwater_quantity = 10\n";
    // A syntax error, a NaN or infinity in any number, or a radius too large to round each make
    // the whole file unusable.
    const std::string cases[] = {
        "[weather\nnext_cloud_id = 3\n",
        "[weather]\nwind_speed = nan\n",
        "[weather]\nwind_direction = inf\n",
        "[[cloud]]\nid = 4\nwater_quantity = 10\nx = -inf\n",
        "[[cloud]]\nid = 4\nwater_quantity = 10\nradius = inf\n",
        "[[cloud]]\nid = 4\nwater_quantity = 10\nradius = 1e10\n", // the rain could not round it
        "[[cloud]]\nid = 4\nwater_quantity = 10\nstrength = nan\n",
        "[[cloud]]\nid = inf\nwater_quantity = 10\n",
        "[[atmosphere]]\nregion_x = -inf\nregion_z = 0\nvapor_quantity = 5\n",
        "[[atmosphere]]\nregion_x = 1\nregion_z = 0\nvapor_quantity = inf\n",
    };
    for (const std::string& broken : cases) {
        SCOPED_TRACE(broken);
        // The aside copy from the previous case is removed so each case must create its own.
        std::filesystem::remove(keptAside());
        const std::string text = valid + broken;
        loadFrom(text);
        EXPECT_TRUE(contains(logText(), "level 1 Weather")) << logText();
        EXPECT_TRUE(contains(logText(), "cannot load persisted weather: ")) << logText();
        EXPECT_EQ(host->nextCloudId, 1u);
        EXPECT_TRUE(host->clouds.empty());
        EXPECT_EQ(host->waterCycle.totalVapor(), 0.0);
        // The wind comes from the seed, as if no file had existed.
        EXPECT_EQ(host->windSecondsRemaining, seedWind().secondsRemaining);
        ASSERT_TRUE(std::filesystem::exists(keptAside()));
        // The aside copy holds the whole text unchanged, valid part included.
        EXPECT_EQ(TempDir::readFile(keptAside()), text);

        // Stop writes a fresh state file from the default weather while the set-aside copy stays
        // as it was.
        host->stop(); // a fresh file; the broken one stays aside
        EXPECT_TRUE(contains(TempDir::readFile(stateFile()), "next_cloud_id = 1\n"));
        EXPECT_EQ(TempDir::readFile(keptAside()), text);
        host.reset();
    }
}

TEST_F(WorldHostWeatherStateTest, StoredCloudsBeyondOneUpdateAreDropped) {
    std::string text = "[weather]\nwind_seconds_remaining = 5\n";
    // Two more clouds than one weather update can carry.
    for (std::uint64_t id = 1; id <= Net::MaxWeatherClouds + 2; ++id) {
        text += "[[cloud]]\nid = " + std::to_string(id) + "\nwater_quantity = 1\n";
    }
    loadFrom(text);
    ASSERT_EQ(host->clouds.size(), Net::MaxWeatherClouds);
    // Clouds are kept in file order, so the last two stored are the ones dropped.
    EXPECT_EQ(host->clouds.back().id, Net::MaxWeatherClouds);
    // The list is full, so no new cloud can be added until one goes.
    EXPECT_FALSE(host->hasRoomForCloud());
    EXPECT_TRUE(contains(logText(), "dropped 2 stored clouds")) << logText();
}

TEST_F(WorldHostWeatherStateTest, WithoutPersistNothingIsReadOrWritten) {
    // Persistence off: the file is neither read at construction nor rewritten at stop.
    config.weather.persist = false;
    const std::string text = "[weather]\nnext_cloud_id = 77\nwind_seconds_remaining = 5\n";
    loadFrom(text);
    EXPECT_EQ(host->nextCloudId, 1u);
    host->nextCloudId = 3;
    host->stop();
    EXPECT_EQ(TempDir::readFile(stateFile()), text);
}

TEST_F(WorldHostWeatherStateTest, SaveFailureIsLoggedAndTheHostGoesOn) {
    buildHost();
    // A directory in the file's place makes the save fail.
    std::filesystem::create_directories(stateFile() / "in-the-way");
    EXPECT_NO_THROW(host->stop());
    EXPECT_TRUE(contains(logText(), "level 1 Weather")) << logText();
    EXPECT_TRUE(contains(logText(), "cannot persist weather: ")) << logText();
    host.reset();
    // The blocking directory is removed so the state file path is free again.
    std::filesystem::remove_all(stateFile());
}

TEST_F(WorldHostWeatherStateTest, WeatherStepSavesPeriodically) {
    // With one tick per second and a 2-second interval, the countdown goes from 2 to 1 on the
    // first step, then reaches 0 on the second, saves and resets to 2.
    config.network.objectUpdateRateHz = 1;
    config.weather.saveIntervalSeconds = 2;
    startHost();
    // The engine is halted so only the test's own calls advance the weather.
    haltEngine();
    settleStateFiles();
    // The file written at start is removed, so any file found later was written by these steps.
    std::filesystem::remove(stateFile());
    host->updateWeather();
    settleStateFiles();
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
    EXPECT_EQ(host->weatherSaveCountdown, 1.0);
    host->updateWeather();
    settleStateFiles();
    EXPECT_TRUE(std::filesystem::exists(stateFile()));
    EXPECT_EQ(host->weatherSaveCountdown, 2.0);
}

} // namespace
} // namespace Mossgrid::Test
