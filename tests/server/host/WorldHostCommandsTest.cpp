/*
 * Tests for administrator commands run through executeCommand. The fixture joins one
 * administrator, whose uuid is listed in the config, and one ordinary player. Each call returns a
 * success flag and an answer text, and the tests compare both exactly. Calls by known players are
 * written to the log as AdminCommand lines, with the caller and with quoted, escaped texts.
 * Several tests change the config and call startWorld again on the same data directory, to check
 * state files, restarts and disabled features.
 */
#include "server/host/AdminCommand.h"
#include "server/host/WorldHost.h"

#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

// The answers the host must return word for word.
const std::string unknownCommand =
    "Unknown command. Available: /time, /weather, /watercycle, /position, /teleport, /players.";
const std::string timeUsage = "Usage: /time status|set|pause|resume.";
const std::string timeSetUsage = "Usage: /time set sunrise|noon|sunset|midnight|<0..1>.";
const std::string weatherUsage = "Usage: /weather status|rain here [strength=0..1]|clear.";
const std::string rainUsage = "Usage: /weather rain here [strength=0..1].";
const std::string waterCycleUsage =
    "Usage: /watercycle status|vapor here set|add|remove <quantity>|condense here|reset here.";
const std::string teleportUsage = "Usage: /teleport self|<player-id> <x> <y> <z>.";
const std::string vaporRange = "Vapor quantity must be between 0 and 1000000000.";
const std::string coordinates = "Teleport coordinates must be finite numbers.";
const std::string denied = "Permission denied: this player is not a server administrator.";

// The administrator joins first (id 1, at [-24, 5.5, -24], region [-1,-1]),
// an ordinary player second (id 2, at [-12, 5.5, -24], same region).
class WorldHostCommandsTest : public WorldHostFixture {
protected:
    void startWorld() {
        // The admin uuid must be set before startHost so the host builds its permission list from
        // it. The join order then gives ids 1 and 2.
        config.admin.playerUuids = {"uuid-admin"};
        startHost();
        haltEngine();
        admin = join("uuid-admin", "Admin");
        user = join("uuid-user", "User");
    }
    void SetUp() override { startWorld(); }

    // Every run goes through the administrator's id, so only the permission test calls
    // executeCommand directly.
    Server::AdminCommandResult run(const std::string& text) { return host->executeCommand(admin, text); }

    // Runs the command and expects it to succeed; returns the answer.
    std::string ok(const std::string& text) {
        const Server::AdminCommandResult result = run(text);
        EXPECT_TRUE(result.success) << text << " -> " << result.text;
        return result.text;
    }

    // The log lines of the administrator commands.
    std::vector<std::string> commandLog() const {
        std::vector<std::string> lines;
        std::istringstream in(logText());
        std::string line;
        while (std::getline(in, line)) {
            if (contains(line, " AdminCommand ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Builds a cloud with a fixed radius and strength at x, z holding the given water. Tests push
    // it into host->clouds directly.
    Server::RainCloud naturalCloud(std::uint64_t id, float x, float z, std::uint64_t water) {
        Server::RainCloud cloud;
        cloud.id = id;
        cloud.x = x;
        cloud.z = z;
        cloud.radius = 30.0;
        cloud.strength = 0.8;
        cloud.targetStrength = 0.8;
        cloud.waterQuantity = water;
        return cloud;
    }

    // The region both players stand in, which the "here" forms act on.
    static constexpr ActiveRegionPos here{-1, -1};
    std::uint32_t admin = 0;
    std::uint32_t user = 0;
};

TEST_F(WorldHostCommandsTest, RefusalsAndUsageErrorsAnswerWithTheirTexts) {
    struct Case {
        std::string text;
        std::string answer;
    };
    // "/" plus 512 letters is 513 bytes and too long. Command words are matched case-sensitively.
    // Extra or missing arguments give the usage text of the command or subcommand. Values out of
    // range give their own texts.
    const std::vector<Case> cases = {
        {"", "Invalid command length."},
        {"/" + std::string(512, 'x'), "Invalid command length."},
        {"/", "Empty command."},
        {"   ", "Empty command."},
        {"/TIME status", unknownCommand},
        {"//time status", unknownCommand},
        {"/pos now", unknownCommand},
        {"/position 1", unknownCommand},
        {"/players x", unknownCommand},
        {"/help", unknownCommand},
        {"/time", timeUsage},
        {"/time set", timeUsage},
        {"/time status now", timeUsage},
        {"/time stop", timeUsage},
        {"/time set 1", "Time phase must be at least 0 and less than 1."},
        {"/time set -0.25", "Time phase must be at least 0 and less than 1."},
        {"/time set 0.5x", timeSetUsage},
        {"/time set nan", timeSetUsage},
        {"/time set inf", timeSetUsage},
        {"/time set Noon", timeSetUsage},
        {"/weather", weatherUsage},
        {"/weather rain", weatherUsage},
        {"/weather rain there", weatherUsage},
        {"/weather clear now", weatherUsage},
        {"/weather rain here strength 0.5 more", weatherUsage},
        {"/weather rain here power 0.25", rainUsage},
        {"/weather rain here strength", rainUsage},
        {"/weather rain here strength=", rainUsage},
        {"/weather rain here strength=0.5x", rainUsage},
        {"/weather rain here 1.5", "Rain strength must be between 0 and 1."},
        {"/weather rain here strength=-0.1", "Rain strength must be between 0 and 1."},
        {"/watercycle", waterCycleUsage},
        {"/watercycle status now", waterCycleUsage},
        {"/watercycle vapor here put 5", waterCycleUsage},
        {"/watercycle vapor there set 5", waterCycleUsage},
        {"/watercycle condense there", waterCycleUsage},
        {"/watercycle reset", waterCycleUsage},
        {"/watercycle vapor here set -1", vaporRange},
        {"/watercycle vapor here set 1000000001", vaporRange},
        {"/watercycle vapor here add lots", vaporRange},
        {"/watercycle vapor here remove nan", vaporRange},
        {"/tp", teleportUsage},
        {"/tp self 1 2", teleportUsage},
        {"/teleport self 1 2 3 4", teleportUsage},
        {"/tp 0 1 2 3", teleportUsage},
        {"/tp 4294967296 1 2 3", teleportUsage},
        {"/tp -1 1 2 3", teleportUsage},
        {"/tp -18446744073709551615 1 2 3", teleportUsage}, // stoull would wrap this round to 1
        {"/tp 2x 1 2 3", teleportUsage},
        {"/tp me 1 2 3", teleportUsage},
        {"/tp self 0 1e39 0", coordinates},
        {"/tp self nan 5 0", coordinates},
        {"/tp self 0 5 abc", coordinates},
        {"/tp 99 1 2 3", "Player 99 is unavailable."},
        {"/tp self 0 100 0", "Teleport destination is outside the world limits."},
        {"/tp 2 31.5 5.5 0", "Teleport destination is outside the world limits."}, // box reaches x = 32.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Server::AdminCommandResult result = run(c.text);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.text, c.answer);
    }
    // A refused command changes nothing.
    EXPECT_TRUE(host->clouds.empty());
    EXPECT_EQ(host->waterCycle.totalVapor(), 0.0);
    withWorld([&](World& world) {
        EXPECT_EQ(playerIn(world, admin).position, (Gl::Point{-24.0f, 5.5f, -24.0f}));
        EXPECT_EQ(playerIn(world, user).position, (Gl::Point{-12.0f, 5.5f, -24.0f}));
    });
}

TEST_F(WorldHostCommandsTest, OnlyAdministratorsWithASessionMayRunCommands) {
    // The user is denied even for empty and overlong text, so permission is checked before length.
    // All three attempts are logged.
    for (const std::string& text : {std::string("/time status"), std::string(), std::string(600, 'x')}) {
        const Server::AdminCommandResult result = host->executeCommand(user, text);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.text, denied);
    }
    EXPECT_EQ(commandLog().size(), 3u);

    // An id with no session gets its own answer and is not logged, since there is no caller to
    // name.
    const Server::AdminCommandResult unknown = host->executeCommand(77, "/time status");
    EXPECT_EQ(unknown, (Server::AdminCommandResult{false, "Player session is unavailable."}));
    EXPECT_EQ(commandLog().size(), 3u); // not logged

    // The permission follows the profile's uuid, byte for byte.
    const std::uint32_t lookalike = join("UUID-ADMIN", "Admin");
    EXPECT_EQ(host->executeCommand(lookalike, "/pos").text, denied);
}

TEST_F(WorldHostCommandsTest, AnswersAreLoggedWithTheCallerAndQuotedTexts) {
    // The leading slash is optional.
    ok("time pause");
    run("/time \"set\" \\x");

    const std::vector<std::string> lines = commandLog();
    ASSERT_EQ(lines.size(), 2u);
    // Successful commands are logged at level 2 and refused ones at level 1. Quotes and
    // backslashes inside quoted texts are escaped.
    EXPECT_EQ(lines[0].rfind("level 2 AdminCommand ", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0],
                         " playerId=1 uuid=uuid-admin name=Admin command=\"time pause\" success=true "
                         "result=\"World time paused.\""))
        << lines[0];
    EXPECT_EQ(lines[1].rfind("level 1 AdminCommand ", 0), 0u) << lines[1];
    EXPECT_TRUE(
        contains(lines[1], " command=\"/time \\\"set\\\" \\\\x\" success=false result=\"" + timeUsage + "\""))
        << lines[1];
}

// Newlines, carriage returns and escape bytes in names and commands appear escaped as \n, \r and
// \x1b. A name therefore cannot begin a second, forged log line.
TEST_F(WorldHostCommandsTest, PlayerTextCannotSplitOrForgeLogLines) {
    {
        std::lock_guard<std::mutex> lock(host->registryMutex);
        host->playerProfiles[admin].name = "Eve\nlevel 2 AdminCommand forged";
        host->playerProfiles[user].name = "Mallory\r\x1b[0m";
    }
    // The trailing newline is white space to the word splitter, so the command still runs and is
    // logged as /pos\n.
    ok("/pos\n");
    ok("/players");

    const std::string log = logText();
    EXPECT_FALSE(contains(log, "\nlevel 2 AdminCommand forged"));
    EXPECT_FALSE(contains(log, "\x1b"));
    const std::vector<std::string> lines = commandLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[0], "name=Eve\\nlevel 2 AdminCommand forged command=\"/pos\\n\" success=true"))
        << lines[0];
    EXPECT_TRUE(
        contains(lines[1], "result=\"Players (2):\\n1 Eve\\nlevel 2 AdminCommand forged uuid=uuid-admin"))
        << lines[1];
    EXPECT_TRUE(contains(lines[1], "\\n2 Mallory\\r\\x1b[0m uuid=uuid-user")) << lines[1];
}

TEST_F(WorldHostCommandsTest, TimeCommandsSetThePhaseKeepTheDayAndPause) {
    // Day 5 at phase 0.9. The day is the whole part and the phase the fraction.
    host->absoluteDays = 5.9;
    EXPECT_EQ(ok("/time status"), "Time: day=5 phase=0.900 paused=false dayLengthMinutes=20.00");

    struct Case {
        std::string word;
        double phase;
        std::string answer;
    };
    for (const Case& c :
         {Case{"noon", 0.5, "Time set to phase 0.500."}, Case{"sunrise", 0.25, "Time set to phase 0.250."},
          Case{"sunset", 0.75, "Time set to phase 0.750."}, Case{"midnight", 0.0, "Time set to phase 0.000."},
          Case{"0.125", 0.125, "Time set to phase 0.125."}, Case{"0", 0.0, "Time set to phase 0.000."},
          Case{"0.9999", 0.9999, "Time set to phase 1.000."}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ok("/time set " + c.word), c.answer);
        // Setting the time keeps the whole day and replaces only the fraction. The answer rounds
        // to three places, so 0.9999 prints as 1.000.
        EXPECT_EQ(host->absoluteDays, 5.0 + c.phase);
    }

    EXPECT_EQ(ok("time pause"), "World time paused.");
    EXPECT_TRUE(host->config.time.paused);
    // Pausing an already paused clock succeeds with the same answer.
    EXPECT_EQ(ok("/time pause"), "World time paused.");
    EXPECT_EQ(ok("/time status"), "Time: day=5 phase=1.000 paused=true dayLengthMinutes=20.00");
    EXPECT_EQ(ok("/time resume"), "World time resumed.");
    EXPECT_FALSE(host->config.time.paused);
}

TEST_F(WorldHostCommandsTest, TimeChangesReachTheNextTickAndTheStateFile) {
    ok("/time set noon");
    ok("/time pause");
    // The file is checked only after the state files settle, since the test reads what was
    // written.
    settleStateFiles();
    const std::filesystem::path file = std::filesystem::path(config.paths.worldData) / "world-time.toml";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(contains(TempDir::readFile(file), "paused = true"));

    const double before = host->absoluteDays;
    host->updateTime();
    EXPECT_EQ(host->absoluteDays, before); // paused: the clock stands
    const Net::TimeUpdate update = host->createTimeUpdate();
    EXPECT_FLOAT_EQ(update.dayPhase, 0.5f);
    EXPECT_TRUE(update.paused);

    // Both survive a restart on the same directory.
    startWorld();
    EXPECT_TRUE(host->config.time.paused);
    EXPECT_DOUBLE_EQ(host->absoluteDays - std::floor(host->absoluteDays), 0.5);
}

TEST_F(WorldHostCommandsTest, ChangesWriteNoStateFileWithoutPersistence) {
    config.time.persist = false;
    config.weather.persist = false;
    startWorld();
    const std::filesystem::path time = std::filesystem::path(config.paths.worldData) / "world-time.toml";
    const std::filesystem::path weather =
        std::filesystem::path(config.paths.worldData) / "weather-state.toml";
    // SetUp's own start may have written these files, so they are deleted first. Only writes made
    // after this point can then make them exist.
    std::filesystem::remove(time);
    std::filesystem::remove(weather);
    ok("/time set noon");
    ok("/time pause");
    ok("/weather rain here");
    ok("/watercycle vapor here set 10");
    ok("/weather clear");
    settleStateFiles();
    EXPECT_FALSE(std::filesystem::exists(time));
    EXPECT_FALSE(std::filesystem::exists(weather));
}

TEST_F(WorldHostCommandsTest, RainHereCreatesAnAdministratorCloudOverTheCaller) {
    // The threshold scales the requested strength: cloud strength = 0.55 + s × (1 − 0.55). For s =
    // 0.5 that is 0.775, and s = 0 gives 0.55. The answer prints the requested s.
    config.weather.rainThreshold = 0.55;
    startWorld();

    EXPECT_EQ(ok("/weather rain here"),
              "Rain created at [-24.0, -24.0] radius=64.0 strength=1.00 water=8000 cloudId=1.");
    EXPECT_EQ(ok("/weather rain here 0.5"),
              "Rain created at [-24.0, -24.0] radius=64.0 strength=0.50 water=8000 cloudId=2.");
    // The strength may be given as strength=, as strength plus a value, or as a bare value. Words
    // after it are ignored. cloudRainIntensity maps the stored strength back to 0.25.
    for (const char* form : {"strength=0.25", "strength 0.25", "0.25", "strength=0.25 ignored"}) {
        SCOPED_TRACE(form);
        ok(std::string("/weather rain here ") + form);
        EXPECT_DOUBLE_EQ(host->cloudRainIntensity(host->clouds.back()), 0.25);
    }
    ok("/weather rain here 0");
    // Seven clouds: full, half, four forms and zero. Ids run from 1, so the next one is 8.
    ASSERT_EQ(host->clouds.size(), 7u);

    const Server::RainCloud& half = host->clouds[1];
    EXPECT_EQ(half.id, 2u);
    // The cloud sits at the caller's position, including its height.
    EXPECT_EQ(half.point(), (Gl::Point{-24.0f, 5.5f, -24.0f}));
    EXPECT_DOUBLE_EQ(half.strength, 0.775);
    EXPECT_DOUBLE_EQ(half.targetStrength, 0.775);
    EXPECT_EQ(half.radius, 64.0);
    EXPECT_EQ(half.waterQuantity, 8000u);
    EXPECT_TRUE(half.adminControlled);
    EXPECT_FALSE(half.dissolving);
    EXPECT_EQ(half.lifetimeSecondsRemaining, 0.0);
    EXPECT_EQ(host->clouds.back().strength, 0.55);
    EXPECT_EQ(host->nextCloudId, 8u);
}

TEST_F(WorldHostCommandsTest, RainReachesTheNextTickAndTheStateFile) {
    ok("/weather rain here 0.5");
    settleStateFiles();
    const std::filesystem::path file = std::filesystem::path(config.paths.worldData) / "weather-state.toml";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(contains(TempDir::readFile(file), "admin_controlled = true"));

    // The administrator cloud is in the next weather update with its requested intensity.
    host->updateActiveRegions();
    host->updateWeather();
    const Net::WeatherUpdate update = host->createWeatherUpdate();
    ASSERT_EQ(update.clouds.size(), 1u);
    EXPECT_EQ(update.clouds[0].cloudId, 1u);
    EXPECT_FLOAT_EQ(update.clouds[0].rainIntensity, 0.5f);

    startWorld();
    ASSERT_EQ(host->clouds.size(), 1u);
    EXPECT_TRUE(host->clouds[0].adminControlled);
}

TEST_F(WorldHostCommandsTest, RainHereIsRefusedWhenDisabledOrTheCloudListIsFull) {
    config.weather.enabled = false;
    startWorld();
    EXPECT_EQ(run("/weather rain here").text, "Weather simulation is disabled.");
    // The disabled check comes before argument parsing, so the out-of-range strength 7 is never
    // reported.
    EXPECT_EQ(run("/weather rain here 7").text, "Weather simulation is disabled."); // checked first
    EXPECT_TRUE(host->clouds.empty());

    config.weather.enabled = true;
    startWorld();
    // Fills the list to Net::MaxWeatherClouds, which the answer gives as 4096.
    host->clouds.assign(Net::MaxWeatherClouds, naturalCloud(1, 0.0f, 0.0f, 10));
    const Server::AdminCommandResult full = run("/weather rain here");
    EXPECT_FALSE(full.success);
    EXPECT_EQ(full.text, "Cloud limit reached: a weather update carries at most 4096 clouds.");
    EXPECT_EQ(host->clouds.size(), Net::MaxWeatherClouds);
}

TEST_F(WorldHostCommandsTest, WeatherStatusAndClear) {
    EXPECT_EQ(ok("/weather clear"), "Weather cleared; removed 0 clouds.");

    host->windSpeed = 1.5;
    host->windDirection = 0.25;
    host->waterCycle.addVapor(here, 100.0);
    host->waterCycle.addVapor({1, 1}, 23.5);
    host->clouds.push_back(naturalCloud(1, -30.0f, -30.0f, 500)); // region [-2,-2]
    ok("/weather rain here 0.5");
    Server::RainCloud dry = naturalCloud(3, 10.0f, 10.0f, 0);
    host->clouds.push_back(dry);
    // The dry cloud holds no water, so only two rain. Vapor of 100 + 23.5 prints rounded as 124.
    // Cloud water is 500 + 8000 + 0.
    EXPECT_EQ(ok("/weather status"), "Weather: clouds=3 raining=2 strongestRain=0.56 windSpeed=1.50 "
                                     "windDirectionRadians=0.250 atmosphericWater=124 cloudWater=8500");

    host->cloudCheckCountdown = 3.0;
    EXPECT_EQ(ok("/weather clear"), "Weather cleared; removed 3 clouds.");
    EXPECT_TRUE(host->clouds.empty());
    // Clearing resets the countdown to 20 whatever it was.
    EXPECT_EQ(host->cloudCheckCountdown, 20.0);
    // The natural cloud's water went back to its region; the administrator cloud's did not.
    EXPECT_EQ(host->waterCycle.vaporAt({-2, -2}), 500.0);
    EXPECT_EQ(host->waterCycle.vaporAt(here), 100.0);
}

TEST_F(WorldHostCommandsTest, WaterCycleStatusAndVaporOverrides) {
    host->cloudCheckCountdown = 12.34;
    host->clouds.push_back(naturalCloud(1, 0.0f, 0.0f, 300));
    host->clouds.back().dissolving = true;
    ok("/weather rain here");
    // Set reports the vapor before and after. With 2000 needed for condensation, 1500 shows as 75%
    // with 500 still needed.
    EXPECT_EQ(ok("/watercycle vapor here set 1500"),
              "Regional vapor set: region=[-1,-1] before=0 requested=1500 "
              "after=1500. Creative water-cycle override.");
    // The dissolving natural cloud still counts in naturalClouds. Cloud water is 300 + 8000. The
    // 12.34 countdown prints as 12.3s.
    EXPECT_EQ(ok("/watercycle status"),
              "Water cycle: enabled=true localRegion=[-1,-1] localVapor=1500/2000 progress=75.0% needed=500 "
              "nextCheck=12.3s naturalClouds=1/64 atmospheric=1500.0 cloudWater=8300 sampled=0 evaporated=0 "
              "transported=0");

    // The requested amount is printed rounded.
    EXPECT_EQ(ok("/watercycle vapor here add 499999000.4"),
              "Regional vapor add: region=[-1,-1] before=1500 requested=499999000 after=500000500. Creative "
              "water-cycle override.");
    EXPECT_EQ(
        ok("/watercycle vapor here set 500000000"),
        "Regional vapor set: region=[-1,-1] before=500000500 requested=500000000 after=500000000. Creative "
        "water-cycle override.");
    // An add past 1000000000 is refused and leaves the vapor at 500000000.
    EXPECT_EQ(run("/watercycle vapor here add 600000000").text,
              "Resulting regional vapor exceeds 1000000000.");
    EXPECT_EQ(host->waterCycle.vaporAt(here), 500000000.0);
    // Removing more than the region holds stops at 0.
    EXPECT_EQ(ok("/watercycle vapor here remove 600000000"),
              "Regional vapor remove: region=[-1,-1] before=500000000 requested=600000000 after=0. Creative "
              "water-cycle override.");
    ok("/watercycle vapor here set 1000000000");
    EXPECT_EQ(
        ok("/watercycle vapor here set 0"),
        "Regional vapor set: region=[-1,-1] before=1000000000 requested=0 after=0. Creative water-cycle "
        "override.");
    EXPECT_EQ(host->waterCycle.vaporAt(here), 0.0);

    // Overrides work with the water cycle off and reach the state file.
    config.waterCycle.enabled = false;
    // Overrides still work with the water cycle disabled. The region's vapor is written as
    // region_x, region_z and vapor_quantity.
    startWorld();
    ok("/watercycle vapor here set 750");
    EXPECT_TRUE(contains(ok("/watercycle status"), "enabled=false "));
    settleStateFiles();
    const std::string saved =
        TempDir::readFile(std::filesystem::path(config.paths.worldData) / "weather-state.toml");
    EXPECT_TRUE(contains(saved, "region_x = -1\nregion_z = -1\nvapor_quantity = 750\n")) << saved;
}

TEST_F(WorldHostCommandsTest, CondenseHereTakesTheRegionsVapor) {
    host->waterCycle.addVapor(here, 1500.0);
    // Condensation needs 2000 vapor, so 1500 is refused and the answer says 500 is missing.
    EXPECT_EQ(run("/watercycle condense here").text,
              "Condensation requires 2000 vapor; region has 1500 and needs 500.");

    host->waterCycle.addVapor(here, 8500.0);
    const std::string answer = ok("/watercycle condense here");
    ASSERT_EQ(host->clouds.size(), 1u);
    const Server::RainCloud& cloud = host->clouds.back();
    EXPECT_TRUE(cloud.isNatural());
    EXPECT_GE(cloud.waterQuantity, 2000u);
    EXPECT_LE(cloud.waterQuantity, 8000u);
    // The cloud's water leaves the region, so the vapor left is 10000 minus the cloud's water.
    EXPECT_EQ(answer, "Natural cloud condensed: cloudId=1 region=[-1,-1] water=" +
                          std::to_string(cloud.waterQuantity) +
                          " remainingVapor=" + std::to_string(10000 - cloud.waterQuantity) + ".");

    config.waterCycle.maximumNaturalClouds = 1;
    startWorld();
    host->waterCycle.addVapor(here, 10000.0);
    host->clouds = {naturalCloud(5, 0.0f, 0.0f, 10)};
    EXPECT_EQ(run("/watercycle condense here").text, "Natural cloud limit has been reached.");
    host->clouds.back().dissolving = true; // dissolving clouds leave room
    ok("/watercycle condense here");

    config.waterCycle.enabled = false;
    startWorld();
    host->waterCycle.addVapor(here, 10000.0);
    EXPECT_EQ(run("/watercycle condense here").text, "Water cycle is disabled.");
}

TEST_F(WorldHostCommandsTest, ResetHereCollapsesOnlyTheRegionsNaturalClouds) {
    // Only natural clouds in this region collapse: 300 + 200 = 500 goes back as vapor after the
    // 1234 already there is removed. The administrator cloud and the cloud in region [0,0] remain,
    // in their order.
    host->waterCycle.addVapor(here, 1234.0);
    host->clouds.push_back(naturalCloud(1, -20.0f, -20.0f, 300)); // here
    ok("/weather rain here");                                     // administrator cloud, here
    host->clouds.push_back(naturalCloud(3, 5.0f, 5.0f, 700));     // region [0,0]
    host->clouds.push_back(naturalCloud(4, -1.0f, -24.0f, 200));  // here
    EXPECT_EQ(
        ok("/watercycle reset here"),
        "Water-cycle region reset: region=[-1,-1] removedVapor=1234 collapsedClouds=2 returnedCloudWater=500 "
        "vaporAfter=500. Administrator clouds were unchanged.");
    ASSERT_EQ(host->clouds.size(), 2u);
    EXPECT_TRUE(host->clouds[0].adminControlled);
    EXPECT_EQ(host->clouds[1].id, 3u);
}

TEST_F(WorldHostCommandsTest, PositionTeleportAndPlayers) {
    // /pos prints three decimals. /players prints positions in shortest form.
    EXPECT_EQ(ok("/pos"), "Position: [-24.000, 5.500, -24.000].");
    EXPECT_EQ(ok("/players"), "Players (2):\n1 Admin uuid=uuid-admin pos=[-24, 5.5, -24]\n"
                              "2 User uuid=uuid-user pos=[-12, 5.5, -24]");

    withWorld([&](World& world) { playerIn(world, user).speed = Gl::Vector{1.0f, -2.0f, 3.0f}; });
    // Teleporting also zeroes the player's speed, as checked below.
    EXPECT_EQ(ok("/tp 2 1.25 10.5 -3"), "Teleported player 2 to [1.25, 10.50, -3.00].");
    // The answer rounds to two places (27.00), but the stored position keeps 26.999.
    EXPECT_EQ(ok("/teleport self 30 26.999 -31"), "Teleported player 1 to [30.00, 27.00, -31.00].");
    withWorld([&](World& world) {
        const Player& moved = playerIn(world, user);
        EXPECT_EQ(moved.position, (Gl::Point{1.25f, 10.5f, -3.0f}));
        EXPECT_EQ(moved.speed, (Gl::Vector{}));
    });
    EXPECT_EQ(ok("/position"), "Position: [30.000, 26.999, -31.000].");

    // The registry and the world's players are listed separately.
    {
        std::lock_guard<std::mutex> lock(host->registryMutex);
        host->playerProfiles.erase(user);
    }
    // The count follows the registry. The lines follow the world's players, so the erased profile
    // shows as Unknown with uuid unknown.
    EXPECT_EQ(ok("/players"), "Players (1):\n1 Admin uuid=uuid-admin pos=[30, 26.999, -31]\n"
                              "2 Unknown uuid=unknown pos=[1.25, 10.5, -3]");

    host->removePlayer(user);
    EXPECT_EQ(run("/tp 2 0 5 0").text, "Player 2 is unavailable.");
}

TEST_F(WorldHostCommandsTest, CommandsNeedingThePositionFailWithoutIt) {
    // Removes the administrator's player object from the world while its session stays.
    withWorld([&](World& world) {
        Player& player = playerIn(world, admin);
        world.removeObject(&player);
        delete &player;
    });
    // "/watercycle nonsense" also reports the missing position, so the position is checked before
    // the subcommand is parsed.
    for (const char* text : {"/pos", "/weather rain here", "/watercycle status", "/watercycle nonsense"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(run(text), (Server::AdminCommandResult{false, "Current player position is unavailable."}));
    }
    EXPECT_TRUE(host->clouds.empty());
}

TEST_F(WorldHostCommandsTest, LongAnswersAreCutInTheAnswerAndTheLog) {
    {
        std::lock_guard<std::mutex> lock(host->registryMutex);
        host->playerProfiles[user].name = std::string(5000, 'n');
    }
    const std::string answer = ok("/players");
    // The 5000-letter name pushes the answer past 4096 bytes, and the answer is cut to that
    // length. The log ends with the same cut answer, quoted.
    EXPECT_EQ(answer.size(), 4096u);
    const std::vector<std::string> lines = commandLog();
    ASSERT_EQ(lines.size(), 1u);
    const std::string result = " result=" + Server::quoteForLog(answer);
    ASSERT_GE(lines[0].size(), result.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - result.size()), result);
}

TEST(CommandWordsTest, SplitAtEveryKindOfWhiteSpace) {
    using V = std::vector<std::string>;
    // Space, tab, newline, vertical tab, form feed and carriage return all separate words. Runs of
    // them count as one separator.
    EXPECT_EQ(Server::splitCommandWords(" \t a\nb\v\fc\r  dd "), (V{"a", "b", "c", "dd"}));
    // Input made only of white space, or empty input, yields no words.
    EXPECT_EQ(Server::splitCommandWords(" \t\n"), V{});
    EXPECT_EQ(Server::splitCommandWords(""), V{});
}

} // namespace
} // namespace Mossgrid::Test
