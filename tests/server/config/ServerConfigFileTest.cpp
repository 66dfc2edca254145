/*
 * Exercises loading of the server's TOML configuration through loadServerConfig and
 * writeDefaultServerConfig, with each test writing text into a fresh TempDir and checking either
 * the resulting ServerConfig record or the runtime_error message. defaultFile is the exact text
 * the loader writes when the file is missing, and what that text loads to must equal a
 * default-constructed ServerConfig. The tests cover, in turn: default creation, overwriting,
 * reading of every key, conversion between TOML value kinds, the fallback snapshot radius key,
 * admin id filtering, per-section range checks, and failures to create or parse the file.
 */
#include "server/config/ServerConfigFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using Mossgrid::Server::loadServerConfig;
using Mossgrid::Server::ServerConfig;
using Mossgrid::Server::writeDefaultServerConfig;
using Mossgrid::Test::TempDir;

namespace {

// Byte-for-byte text the loader must write for a missing file; its section order (network, paths,
// world, activity, simulation, water_cycle, weather, time, survival, admin, settings) is also the
// order in which validation failures are reported below.
const std::string defaultFile = R"(# Mossgrid server configuration
# Paths are relative to current working directory.

[network]
bind_address = "0.0.0.0"
port = 7777
visible_snapshot_radius = 8
object_update_rate_hz = 20

[paths]
world_data = "world-data"
log_file = "server.log"

[world]
grid_item_size_xz = 24
grid_item_size_y = 1
size_xz_blocks = 1024
size_y_blocks = 512
bottom_y = 0
terrain_generator = "simplexNoise"

[activity]
region_size_blocks = 24
foreground_radius_regions = 8
background_radius_regions = 14
deactivation_grace_seconds = 30

[simulation]
max_material_blocks_per_tick = 2048
max_plants_per_tick = 512

[water_cycle]
enabled = true
water_evaporation_quantity_per_hour = 12.0
ground_evaporation_quantity_per_hour = 6.0
plant_evaporation_quantity_per_hour = 6.0
maximum_regions_per_tick = 2
surface_samples_per_region = 8
maximum_evaporation_quantity_per_tick = 32
maximum_catch_up_seconds = 3600
background_evaporation_multiplier = 0.25
wind_transport_fraction_per_second = 0.001
maximum_vapor_transfers_per_tick = 8
maximum_vapor_quantity_per_transfer = 256
condensation_threshold_quantity = 2000
minimum_cloud_water_quantity = 2000
maximum_cloud_water_quantity = 8000
maximum_natural_clouds = 64
maximum_condensation_regions_per_check = 32
maximum_condensations_per_check = 1

[weather]
enabled = true
persist = true
active_radius = 320
minimum_cloud_radius = 24
maximum_cloud_radius = 64
rain_threshold = 0.55
depositions_per_second = 16
quantity_per_deposition = 4
maximum_depositions_per_tick = 64
minimum_cloud_lifetime_seconds = 300
maximum_cloud_lifetime_seconds = 900
minimum_strength_target_seconds = 20
maximum_strength_target_seconds = 60
minimum_strength_transition_seconds = 30
maximum_strength_transition_seconds = 90
minimum_wind_speed = 0.0
maximum_wind_speed = 2.0
minimum_wind_change_seconds = 60
maximum_wind_change_seconds = 180
cloud_spawn_check_seconds = 20
save_interval_seconds = 30
random_seed = 1337

[time]
enabled = true
paused = false
persist = true
day_length_minutes = 20.0
start_time = 0.30
lunar_month_days = 28
lunar_phase_offset = 0.5
save_interval_seconds = 30

[survival]
enabled = false
pack_capacity_ml = 2000
full_pack_duration_minutes = 75
sprint_consumption_multiplier = 1.5
drink_serving_ml = 250
empty_grace_minutes = 10
dehydration_damage_per_minute = 5
refill_distance_blocks = 18
minimum_refill_source_quantity = 64

[admin]
# Stable player profile UUIDs allowed to execute server commands.
player_uuids = []

[settings]
creative_mode = false
collisions = true
)";

// Loads `content` as the configuration file of a fresh directory.
ServerConfig loadText(const std::string& content) {
    // A new directory per call keeps cases from seeing each other's files.
    TempDir dir;
    const std::string path = (dir / "server.toml").string();
    TempDir::writeFile(path, content);
    // The file already exists here, so the loader parses it instead of writing the default text;
    // the directory is removed only after the returned record is built.
    return loadServerConfig(path);
}

// The message of the error that loading `content` raises, empty if none.
std::string loadError(const std::string& content, std::string& path) {
    TempDir dir;
    // The path is handed back so callers can compare it against the path embedded in the error
    // message.
    path = (dir / "server.toml").string();
    TempDir::writeFile(path, content);
    // Only std::runtime_error is turned into a message; any other exception escapes and fails the
    // test.
    try {
        loadServerConfig(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // A successful load is reported as an empty string, which the validation test reads as
    // "passes".
    return {};
}

} // namespace

// A missing file is first created with the default text and then loaded, so both the written text
// and the loaded record are checked.
TEST(ServerConfigFile, MissingFileIsCreatedWithTheDefaultTextAndLoadsTheDefaults) {
    TempDir dir;
    const std::string path = (dir / "server.toml").string();
    // The file does not exist yet at this point, so this call is what creates it.
    const ServerConfig config = loadServerConfig(path);

    EXPECT_EQ(TempDir::readFile(path), defaultFile);
    // Pins the default text at 2499 bytes, so any edit to defaultFile must update this count as
    // well.
    EXPECT_EQ(defaultFile.size(), 2499u);
    EXPECT_EQ(config, ServerConfig{});
    // The minute keys are held in seconds.
    EXPECT_EQ(config.survival.fullPackDurationSeconds, 4500.0);
    EXPECT_EQ(config.survival.emptyGraceSeconds, 600.0);
    // Damage of 5 per minute becomes 5 / 60 per second, compared with exact floating equality.
    EXPECT_EQ(config.survival.dehydrationDamagePerSecond, 5.0 / 60.0);
    EXPECT_EQ(config.activity.deactivationGraceSeconds, 30.0);
    // start_time is stored unscaled, unlike the minute keys; deactivation_grace_seconds is already
    // in seconds.
    EXPECT_EQ(config.time.startTime, 0.30);

    // An existing file is never rewritten, and one without keys gives the same record.
    TempDir::writeFile(path, "");
    // Every absent key keeps its default value, so an empty file gives the same record as the
    // default text.
    EXPECT_EQ(loadServerConfig(path), ServerConfig{});
    EXPECT_EQ(TempDir::readFile(path), "");
}

TEST(ServerConfigFile, WriteDefaultReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = (dir / "server.toml").string();
    // 5000 bytes is longer than the 2499-byte default, so a write that did not truncate would
    // leave trailing 'x' characters and fail the comparison.
    TempDir::writeFile(path, std::string(5000, 'x'));
    writeDefaultServerConfig(path);
    EXPECT_EQ(TempDir::readFile(path), defaultFile);
}

TEST(ServerConfigFile, EveryKeyIsRead) {
    // Besides every default key, the [network] section adds hello_timeout_seconds, max_connections
    // and max_connections_per_address, which the default text omits; every value differs from its
    // default so that an unread key would show up.
    const ServerConfig config = loadText(R"(
[network]
bind_address = "127.0.0.1"
port = 8080
visible_snapshot_radius = 5
object_update_rate_hz = 30
hello_timeout_seconds = 2.5
max_connections = 40
max_connections_per_address = 4

[paths]
world_data = "w"
log_file = "l.log"

[world]
grid_item_size_xz = 16
grid_item_size_y = 2
size_xz_blocks = 256
size_y_blocks = 128
bottom_y = -64
terrain_generator = "flat"

[activity]
region_size_blocks = 32
foreground_radius_regions = 3
background_radius_regions = 5
deactivation_grace_seconds = 12.5

[simulation]
max_material_blocks_per_tick = 100
max_plants_per_tick = 50

[water_cycle]
enabled = false
water_evaporation_quantity_per_hour = 1.5
ground_evaporation_quantity_per_hour = 2.5
plant_evaporation_quantity_per_hour = 3.5
maximum_regions_per_tick = 3
surface_samples_per_region = 4
maximum_evaporation_quantity_per_tick = 5
maximum_catch_up_seconds = 60.5
background_evaporation_multiplier = 0.75
wind_transport_fraction_per_second = 0.01
maximum_vapor_transfers_per_tick = 6
maximum_vapor_quantity_per_transfer = 7
condensation_threshold_quantity = 100.5
minimum_cloud_water_quantity = 10
maximum_cloud_water_quantity = 20
maximum_natural_clouds = 9
maximum_condensation_regions_per_check = 11
maximum_condensations_per_check = 12

[weather]
enabled = false
persist = false
active_radius = 100
minimum_cloud_radius = 10
maximum_cloud_radius = 20
rain_threshold = 0.75
depositions_per_second = 0
quantity_per_deposition = 255
maximum_depositions_per_tick = 1
minimum_cloud_lifetime_seconds = 1
maximum_cloud_lifetime_seconds = 2
minimum_strength_target_seconds = 3
maximum_strength_target_seconds = 4
minimum_strength_transition_seconds = 5
maximum_strength_transition_seconds = 6
minimum_wind_speed = 0.5
maximum_wind_speed = 1.5
minimum_wind_change_seconds = 7
maximum_wind_change_seconds = 8
cloud_spawn_check_seconds = 9
save_interval_seconds = 10
random_seed = -4

[time]
enabled = false
paused = true
persist = false
day_length_minutes = 30.5
start_time = 0.75
lunar_month_days = 14
lunar_phase_offset = 0.25
save_interval_seconds = 60

[survival]
enabled = true
pack_capacity_ml = 3000
full_pack_duration_minutes = 1.5
sprint_consumption_multiplier = 2.0
drink_serving_ml = 100
empty_grace_minutes = 2
dehydration_damage_per_minute = 6
refill_distance_blocks = 4.5
minimum_refill_source_quantity = 255

[admin]
player_uuids = ["b", "a"]

[settings]
creative_mode = true
collisions = false
)");

    ServerConfig expected;
    // Positional aggregates list the fields in the same order the keys appear in the text above.
    expected.network = {"127.0.0.1", 8080, 5, 30, 2.5, 40, 4};
    expected.paths = {"w", "l.log"};
    expected.world = {16, 2, 256, 128, -64, "flat"};
    expected.activity = {32, 3, 5, 12.5};
    expected.simulation = {100, 50};
    expected.waterCycle = {false, 1.5, 2.5, 3.5, 3, 4, 5, 60.5, 0.75, 0.01, 6, 7, 100.5, 10, 20, 9, 11, 12};
    // The 22 weather values follow the key order of the [weather] text, from enabled through
    // random_seed = -4.
    expected.weather = {false, false, 100, 10, 20,  0.75, 0, 255, 1, 1,  2,
                        3,     4,     5,   6,  0.5, 1.5,  7, 8,   9, 10, -4};
    expected.time = {false, true, false, 30.5, 0.75, 14, 0.25, 60};
    // Minute keys appear converted to seconds: 1.5 × 60 = 90, 2 × 60 = 120, and 6 / 60 = 0.1
    // damage per second.
    expected.survival = {true, 3000.0, 90.0, 2.0, 100.0, 120.0, 0.1, 4.5, 255};
    // The ids are held in a std::set, so the file's order "b", "a" does not matter.
    expected.admin.playerUuids = {"a", "b"};
    expected.settings = {true, false};

    // Comparing section by section makes a failure point at the section that differs.
    EXPECT_EQ(config.network, expected.network);
    EXPECT_EQ(config.paths, expected.paths);
    EXPECT_EQ(config.world, expected.world);
    EXPECT_EQ(config.activity, expected.activity);
    EXPECT_EQ(config.simulation, expected.simulation);
    EXPECT_EQ(config.waterCycle, expected.waterCycle);
    EXPECT_EQ(config.weather, expected.weather);
    EXPECT_EQ(config.time, expected.time);
    EXPECT_EQ(config.survival, expected.survival);
    EXPECT_EQ(config.admin, expected.admin);
    EXPECT_EQ(config.settings, expected.settings);
}

// Integer keys take whole floats (8080.0) and booleans (true becomes 1), but keep the default for
// strings, fractions (8080.5), nan, 1e30 and anything outside the int32 range: bottom_y accepts
// INT32_MIN yet falls back to 0 one below it. Boolean keys take numbers, where 0 is false and 1 or
// 1.0 is true, but ignore strings.
TEST(ServerConfigFile, ValuesOfAnotherKindKeepTheDefaultOrConvert) {
    struct Case {
        const char* text;
        std::function<bool(const ServerConfig&)> holds;
    };
    // Float keys take integers only when a double holds them exactly: 2^53 = 9007199254740992
    // converts, 2^53 + 1 does not, so day_length_minutes stays 20; booleans are refused. Sections
    // that are not tables are skipped, unknown keys and sections are ignored, and [network.port]
    // makes port a table, so the integer default stays.
    const Case cases[] = {
        // Integer keys.
        {"[network]\nport = \"8080\"", [](const ServerConfig& c) { return c.network.port == 7777; }},
        {"[network]\nport = 8080.0", [](const ServerConfig& c) { return c.network.port == 8080; }},
        {"[network]\nport = 8080.5", [](const ServerConfig& c) { return c.network.port == 7777; }},
        {"[network]\nport = true", [](const ServerConfig& c) { return c.network.port == 1; }},
        {"[network]\nport = 5000000000", [](const ServerConfig& c) { return c.network.port == 7777; }},
        {"[network]\nport = 1e30", [](const ServerConfig& c) { return c.network.port == 7777; }},
        {"[network]\nport = nan", [](const ServerConfig& c) { return c.network.port == 7777; }},
        {"[world]\nbottom_y = -2147483648",
         [](const ServerConfig& c) { return c.world.bottomY == INT32_MIN; }},
        {"[world]\nbottom_y = -2147483649", [](const ServerConfig& c) { return c.world.bottomY == 0; }},
        // Boolean keys.
        {"[weather]\nenabled = 0", [](const ServerConfig& c) { return !c.weather.enabled; }},
        {"[settings]\ncreative_mode = 1", [](const ServerConfig& c) { return c.settings.creativeMode; }},
        {"[settings]\ncreative_mode = \"yes\"",
         [](const ServerConfig& c) { return !c.settings.creativeMode; }},
        {"[settings]\ncollisions = 1.0", [](const ServerConfig& c) { return c.settings.collisions; }},
        // Float keys.
        {"[time]\nday_length_minutes = 30",
         [](const ServerConfig& c) { return c.time.dayLengthMinutes == 30.0; }},
        {"[time]\nday_length_minutes = 9007199254740992",
         [](const ServerConfig& c) { return c.time.dayLengthMinutes == 9007199254740992.0; }},
        {"[time]\nday_length_minutes = 9007199254740993",
         [](const ServerConfig& c) { return c.time.dayLengthMinutes == 20.0; }},
        {"[time]\nday_length_minutes = true",
         [](const ServerConfig& c) { return c.time.dayLengthMinutes == 20.0; }},
        // Unchecked floats take what the file says, infinities included.
        {"[time]\nstart_time = -inf", [](const ServerConfig& c) { return c.time.startTime == -INFINITY; }},
        // String keys.
        {"[paths]\nworld_data = 5", [](const ServerConfig& c) { return c.paths.worldData == "world-data"; }},
        // Sections that are not tables, and unknown keys and sections.
        {"network = 5\npaths = [1]", [](const ServerConfig& c) { return c == ServerConfig{}; }},
        {"[network]\nextra = 1\n[unknown]\nport = 1",
         [](const ServerConfig& c) { return c == ServerConfig{}; }},
        {"[network.port]\nvalue = 1", [](const ServerConfig& c) { return c.network.port == 7777; }},
    };
    // Each case loads from its own fresh directory, and SCOPED_TRACE prints the offending text on
    // failure.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_TRUE(testCase.holds(loadText(testCase.text)));
    }
}

// visible_snapshot_radius wins when it holds a usable integer; otherwise initial_snapshot_radius
// is read; if neither is usable, the default of 8 remains.
TEST(ServerConfigFile, SnapshotRadiusFallsBackToTheOlderKey) {
    struct Case {
        const char* text;
        int radius;
    };
    // Traces: the older key alone gives 5; with both set, the newer key's 6 wins; the string "x"
    // falls through to 5; 2.5 and "y" are both rejected, leaving 8.
    const Case cases[] = {
        {"initial_snapshot_radius = 5", 5},
        {"initial_snapshot_radius = 5\nvisible_snapshot_radius = 6", 6},
        {"visible_snapshot_radius = \"x\"\ninitial_snapshot_radius = 5", 5},
        {"visible_snapshot_radius = 2.5\ninitial_snapshot_radius = \"y\"", 8},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // Each case text is prefixed with the [network] header so its keys land in that section.
        EXPECT_EQ(loadText(std::string("[network]\n") + testCase.text).network.visibleSnapshotRadius,
                  testCase.radius);
    }
}

TEST(ServerConfigFile, AdminIdsKeepOnlyDistinctStrings) {
    // Non-strings (the number 3 and the nested array) are dropped and the repeated "a" collapses,
    // leaving two ids.
    EXPECT_EQ(loadText("[admin]\nplayer_uuids = [\"a\", \"b\", 3, \"a\", [\"c\"]]").admin.playerUuids,
              (std::set<std::string>{"a", "b"}));
    // A player_uuids value that is not an array yields no ids rather than an error.
    EXPECT_TRUE(loadText("[admin]\nplayer_uuids = \"a\"").admin.playerUuids.empty());
}

// A failed range check throws "Invalid [section] configuration in 'path'", naming only the first
// failing section, while values of the wrong kind silently keep their defaults.
TEST(ServerConfigFile, FailingChecksNameTheirSectionAndThePath) {
    struct Case {
        const char* text;
        const char* section; // nullptr: the file passes
    };
    // Checks shown here: port 1..65535, positive finite hello timeout, foreground radius at most
    // background (14 passes, 15 fails), multiplier within 0..1, cloud water minimum at most
    // maximum, and quantity_per_deposition 1..255. Checks also apply to disabled sections (9000 >
    // 8000 with water_cycle disabled still fails), drink_serving_ml may not exceed
    // pack_capacity_ml (3000 > 2000), and wind speeds may be inverted.
    const Case cases[] = {
        // The port of the file must fit a TCP port, like the command line's.
        {"[network]\nport = 0", "network"},
        {"[network]\nport = 65536", "network"},
        {"[network]\nport = -5", "network"},
        {"[network]\nport = 65535", nullptr},
        {"[network]\nport = 1", nullptr},
        // The optional limits of connections.
        {"[network]\nhello_timeout_seconds = 0.25\nmax_connections = 1\nmax_connections_per_address = 1",
         nullptr},
        {"[network]\nhello_timeout_seconds = 0", "network"},
        {"[network]\nhello_timeout_seconds = nan", "network"},
        {"[network]\nmax_connections = 0", "network"},
        {"[network]\nmax_connections_per_address = -1", "network"},
        {"[activity]\nregion_size_blocks = 0", "activity"},
        {"[activity]\nforeground_radius_regions = -1", "activity"},
        {"[activity]\nforeground_radius_regions = 15", "activity"},
        {"[activity]\nforeground_radius_regions = 14\ndeactivation_grace_seconds = 0", nullptr},
        {"[activity]\ndeactivation_grace_seconds = -0.5", "activity"},
        {"[activity]\ndeactivation_grace_seconds = inf", "activity"},
        {"[simulation]\nmax_material_blocks_per_tick = 0", "simulation"},
        {"[simulation]\nmax_plants_per_tick = 0", "simulation"},
        {"[water_cycle]\nwater_evaporation_quantity_per_hour = -1", "water_cycle"},
        {"[water_cycle]\nground_evaporation_quantity_per_hour = nan", "water_cycle"},
        {"[water_cycle]\nplant_evaporation_quantity_per_hour = inf", "water_cycle"},
        {"[water_cycle]\nmaximum_regions_per_tick = 0", "water_cycle"},
        {"[water_cycle]\nsurface_samples_per_region = 0", "water_cycle"},
        {"[water_cycle]\nmaximum_evaporation_quantity_per_tick = 0", "water_cycle"},
        {"[water_cycle]\nmaximum_catch_up_seconds = -1", "water_cycle"},
        {"[water_cycle]\nbackground_evaporation_multiplier = 1.5", "water_cycle"},
        {"[water_cycle]\nbackground_evaporation_multiplier = -0.1", "water_cycle"},
        {"[water_cycle]\nbackground_evaporation_multiplier = 1\nmaximum_catch_up_seconds = 0", nullptr},
        {"[water_cycle]\nwind_transport_fraction_per_second = -0.1", "water_cycle"},
        {"[water_cycle]\nmaximum_vapor_transfers_per_tick = 0", "water_cycle"},
        {"[water_cycle]\nmaximum_vapor_quantity_per_transfer = 0", "water_cycle"},
        {"[water_cycle]\ncondensation_threshold_quantity = 0", "water_cycle"},
        {"[water_cycle]\nminimum_cloud_water_quantity = 0", "water_cycle"},
        {"[water_cycle]\nenabled = false\nminimum_cloud_water_quantity = 9000", "water_cycle"},
        {"[water_cycle]\nminimum_cloud_water_quantity = 8000", nullptr},
        {"[water_cycle]\nmaximum_natural_clouds = 0", "water_cycle"},
        {"[water_cycle]\nmaximum_condensation_regions_per_check = 0", "water_cycle"},
        {"[water_cycle]\nmaximum_condensations_per_check = 0", "water_cycle"},
        {"[weather]\ndepositions_per_second = -1", "weather"},
        {"[weather]\ndepositions_per_second = 0", nullptr},
        {"[weather]\nquantity_per_deposition = 0", "weather"},
        {"[weather]\nquantity_per_deposition = 256", "weather"},
        {"[weather]\nmaximum_depositions_per_tick = 0", "weather"},
        {"[weather]\nminimum_wind_speed = 5.0\nmaximum_wind_speed = 1.0", nullptr},
        {"[survival]\ndrink_serving_ml = 3000", "survival"},
        {"[survival]\npack_capacity_ml = inf", "survival"},
        {"[survival]\nfull_pack_duration_minutes = 0", "survival"},
        {"[survival]\nsprint_consumption_multiplier = 0.5", "survival"},
        {"[survival]\nempty_grace_minutes = -1", "survival"},
        {"[survival]\ndehydration_damage_per_minute = -1", "survival"},
        {"[survival]\nrefill_distance_blocks = 0", "survival"},
        {"[survival]\nminimum_refill_source_quantity = 256", "survival"},
        {"[survival]\nenabled = false\nminimum_refill_source_quantity = 0", "survival"},
        // The first failing section in file order is the one reported.
        {"[survival]\ndrink_serving_ml = 3000\n[activity]\nforeground_radius_regions = 15", "activity"},
        {"[activity]\nregion_size_blocks = 0\n[network]\nport = 0", "network"},
        {"[weather]\nquantity_per_deposition = 0\n[water_cycle]\nmaximum_regions_per_tick = 0",
         "water_cycle"},
        // Unchecked sections take anything.
        {"[time]\nday_length_minutes = -5\nlunar_month_days = -1\n[world]\ngrid_item_size_xz = 0", nullptr},
    };
    // Sections are checked in the default file's order, not in the loaded text's order, so in the
    // first ordering case activity is reported although survival comes first in the text.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        std::string path;
        const std::string error = loadError(testCase.text, path);
        // A null section means the load must succeed and loadError must return an empty message.
        if (testCase.section == nullptr) {
            EXPECT_EQ(error, "");
        } else {
            // The whole message is compared, so its wording and quoting of the path must match
            // exactly.
            EXPECT_EQ(error,
                      "Invalid [" + std::string(testCase.section) + "] configuration in '" + path + "'");
        }
    }
}

// File-level failures carry the path too, whether creating the file or parsing it fails.
TEST(ServerConfigFile, FileFailuresNameThePath) {
    TempDir dir;
    // The parent directory does not exist, so creating the default file fails; the loader does not
    // create parent directories.
    const std::string missingDir = (dir / "absent/server.toml").string();
    try {
        loadServerConfig(missingDir);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create config file: " + missingDir);
    }

    // The path exists as a directory, so no default file is written and reading it fails as a
    // parse error.
    const std::string directory = dir.path().string();
    try {
        loadServerConfig(directory);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // Only the prefix is checked with rfind at position 0, because the text after it comes
        // from the TOML parser.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot parse config file '" + directory + "': ", 0), 0u)
            << error.what();
    }

    std::string path;
    // A key with no value is malformed TOML, so parsing fails before any validation runs.
    const std::string error = loadError("[network]\nport = ", path);
    EXPECT_EQ(error.rfind("Cannot parse config file '" + path + "': ", 0), 0u) << error;
    // The parser's detail must follow the prefix, so the message is longer than the prefix alone.
    EXPECT_GT(error.size(), ("Cannot parse config file '" + path + "': ").size());
}
