/*
 * Turns the server's TOML file into a ServerConfig. loadServerConfig writes defaultText to the
 * path when the path is found not to exist, parses the file, then fills a default-constructed
 * ServerConfig one section at a time through the read helpers. Each helper changes a field only
 * when its key yields a value, so anything absent keeps the field's default. After the network,
 * activity, simulation, water_cycle, weather and survival sections, a check throws
 * std::runtime_error naming the section and the path. The paths, world, time, admin and settings
 * sections are read without a check here.
 */
#include "server/config/ServerConfigFile.h"

#include "util/TomlConfig.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace Mossgrid::Server {

namespace {

// Every key with the value its field defaults to, so that a file without
// keys and this file give the same configuration.
constexpr std::string_view defaultText = R"(# Mossgrid server configuration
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

using Vennick::Toml::asDouble;
using Vennick::Toml::asInt32;
using Vennick::Toml::Section;

// For the path server.toml, a failed weather check gives "Invalid [weather] configuration in
// 'server.toml'". The message names the section only, not the key that failed.
void check(bool valid, std::string_view section, const std::string& path) {
    if (!valid) {
        throw std::runtime_error("Invalid [" + std::string(section) + "] configuration in '" + path + "'");
    }
}

// std::isfinite is what refuses +infinity, which v >= 0.0 alone would accept; NaN fails both
// tests.
bool finiteAtLeastZero(double v) {
    return std::isfinite(v) && v >= 0.0;
}

void readNetwork(const toml::table& root, ServerConfig::NetworkSection& network) {
    const Section s(root, "network");
    s.read("bind_address", network.bindAddress);
    s.read("port", network.port);
    // The older key name still counts, but the current one wins.
    if (auto radius = asInt32(s.find("visible_snapshot_radius"))) {
        network.visibleSnapshotRadius = *radius;
    } else if (auto older = asInt32(s.find("initial_snapshot_radius"))) {
        network.visibleSnapshotRadius = *older;
    }
    s.read("object_update_rate_hz", network.objectUpdateRateHz);
    // hello_timeout_seconds, max_connections and max_connections_per_address are absent from
    // defaultText, so a generated file leaves them at their field defaults.
    s.read("hello_timeout_seconds", network.helloTimeoutSeconds);
    s.read("max_connections", network.maxConnections);
    s.read("max_connections_per_address", network.maxConnectionsPerAddress);
}

// Only the port, the hello timeout and the connection limits are tested; visibleSnapshotRadius and
// objectUpdateRateHz pass as read, and WorldHost::tickSeconds treats a rate of 0 or less as 1.
// Example: a port of 0 or 70000 fails, and so does a hello timeout of 0.
bool isValid(const ServerConfig::NetworkSection& n) {
    // A port that does not fit 16 bits would silently become another port.
    return n.port >= 1 && n.port <= 65535 && std::isfinite(n.helloTimeoutSeconds) &&
           n.helloTimeoutSeconds > 0.0 && n.maxConnections >= 1 && n.maxConnectionsPerAddress >= 1;
}

void readPaths(const toml::table& root, ServerConfig::PathsSection& paths) {
    const Section s(root, "paths");
    s.read("world_data", paths.worldData);
    s.read("log_file", paths.logFile);
}

// No check follows [world] here; WorldHost's checkWorldSection validates these values, and only
// when a new world is generated.
void readWorld(const toml::table& root, ServerConfig::WorldSection& world) {
    const Section s(root, "world");
    s.read("grid_item_size_xz", world.gridItemSizeXz);
    s.read("grid_item_size_y", world.gridItemSizeY);
    s.read("size_xz_blocks", world.sizeXzBlocks);
    s.read("size_y_blocks", world.sizeYBlocks);
    s.read("bottom_y", world.bottomY);
    s.read("terrain_generator", world.terrainGenerator);
}

void readActivity(const toml::table& root, ActiveRegionConfig& activity) {
    const Section s(root, "activity");
    s.read("region_size_blocks", activity.regionSizeBlocks);
    s.read("foreground_radius_regions", activity.foregroundRadiusRegions);
    s.read("background_radius_regions", activity.backgroundRadiusRegions);
    s.read("deactivation_grace_seconds", activity.deactivationGraceSeconds);
}

void readSimulation(const toml::table& root, ServerConfig::SimulationSection& simulation) {
    const Section s(root, "simulation");
    s.read("max_material_blocks_per_tick", simulation.maxMaterialBlocksPerTick);
    s.read("max_plants_per_tick", simulation.maxPlantsPerTick);
}

void readWaterCycle(const toml::table& root, ServerConfig::WaterCycleSection& w) {
    const Section s(root, "water_cycle");
    // enabled is read like any other key; when it is false, every other water_cycle value is still
    // read and still has to pass isValid.
    s.read("enabled", w.enabled);
    s.read("water_evaporation_quantity_per_hour", w.waterEvaporationQuantityPerHour);
    s.read("ground_evaporation_quantity_per_hour", w.groundEvaporationQuantityPerHour);
    s.read("plant_evaporation_quantity_per_hour", w.plantEvaporationQuantityPerHour);
    s.read("maximum_regions_per_tick", w.maximumRegionsPerTick);
    s.read("surface_samples_per_region", w.surfaceSamplesPerRegion);
    s.read("maximum_evaporation_quantity_per_tick", w.maximumEvaporationQuantityPerTick);
    s.read("maximum_catch_up_seconds", w.maximumCatchUpSeconds);
    s.read("background_evaporation_multiplier", w.backgroundEvaporationMultiplier);
    s.read("wind_transport_fraction_per_second", w.windTransportFractionPerSecond);
    s.read("maximum_vapor_transfers_per_tick", w.maximumVaporTransfersPerTick);
    s.read("maximum_vapor_quantity_per_transfer", w.maximumVaporQuantityPerTransfer);
    s.read("condensation_threshold_quantity", w.condensationThresholdQuantity);
    s.read("minimum_cloud_water_quantity", w.minimumCloudWaterQuantity);
    s.read("maximum_cloud_water_quantity", w.maximumCloudWaterQuantity);
    s.read("maximum_natural_clouds", w.maximumNaturalClouds);
    s.read("maximum_condensation_regions_per_check", w.maximumCondensationRegionsPerCheck);
    s.read("maximum_condensations_per_check", w.maximumCondensationsPerCheck);
}

// The three evaporation rates, the catch-up time and the wind fraction must be finite and not
// negative, and the background multiplier must lie in 0 to 1. The condensation threshold must be
// finite and above zero, and each per-tick or per-check count must be at least 1.
// minimumCloudWaterQuantity must be at least 1 and no more than the maximum, so min 2000 with max
// 1000 fails while min = max = 2000 passes.
bool isValid(const ServerConfig::WaterCycleSection& w) {
    return finiteAtLeastZero(w.waterEvaporationQuantityPerHour) &&
           finiteAtLeastZero(w.groundEvaporationQuantityPerHour) &&
           finiteAtLeastZero(w.plantEvaporationQuantityPerHour) && w.maximumRegionsPerTick >= 1 &&
           w.surfaceSamplesPerRegion >= 1 && w.maximumEvaporationQuantityPerTick >= 1 &&
           finiteAtLeastZero(w.maximumCatchUpSeconds) &&
           finiteAtLeastZero(w.backgroundEvaporationMultiplier) && w.backgroundEvaporationMultiplier <= 1.0 &&
           finiteAtLeastZero(w.windTransportFractionPerSecond) && w.maximumVaporTransfersPerTick >= 1 &&
           w.maximumVaporQuantityPerTransfer >= 1 && std::isfinite(w.condensationThresholdQuantity) &&
           w.condensationThresholdQuantity > 0.0 && w.minimumCloudWaterQuantity >= 1 &&
           w.minimumCloudWaterQuantity <= w.maximumCloudWaterQuantity && w.maximumNaturalClouds >= 1 &&
           w.maximumCondensationRegionsPerCheck >= 1 && w.maximumCondensationsPerCheck >= 1;
}

// Of these fields, loadServerConfig tests only depositionsPerSecond, quantityPerDeposition and
// maximumDepositionsPerTick; the other values are kept as read.
void readWeather(const toml::table& root, ServerConfig::WeatherSection& w) {
    const Section s(root, "weather");
    s.read("enabled", w.enabled);
    s.read("persist", w.persist);
    s.read("active_radius", w.activeRadius);
    s.read("minimum_cloud_radius", w.minimumCloudRadius);
    s.read("maximum_cloud_radius", w.maximumCloudRadius);
    s.read("rain_threshold", w.rainThreshold);
    s.read("depositions_per_second", w.depositionsPerSecond);
    s.read("quantity_per_deposition", w.quantityPerDeposition);
    s.read("maximum_depositions_per_tick", w.maximumDepositionsPerTick);
    s.read("minimum_cloud_lifetime_seconds", w.minimumCloudLifetimeSeconds);
    s.read("maximum_cloud_lifetime_seconds", w.maximumCloudLifetimeSeconds);
    s.read("minimum_strength_target_seconds", w.minimumStrengthTargetSeconds);
    s.read("maximum_strength_target_seconds", w.maximumStrengthTargetSeconds);
    s.read("minimum_strength_transition_seconds", w.minimumStrengthTransitionSeconds);
    s.read("maximum_strength_transition_seconds", w.maximumStrengthTransitionSeconds);
    s.read("minimum_wind_speed", w.minimumWindSpeed);
    s.read("maximum_wind_speed", w.maximumWindSpeed);
    s.read("minimum_wind_change_seconds", w.minimumWindChangeSeconds);
    s.read("maximum_wind_change_seconds", w.maximumWindChangeSeconds);
    s.read("cloud_spawn_check_seconds", w.cloudSpawnCheckSeconds);
    s.read("save_interval_seconds", w.saveIntervalSeconds);
    s.read("random_seed", w.randomSeed);
}

// No check follows [time] in loadServerConfig, so these values reach the config as read.
void readTime(const toml::table& root, ServerConfig::TimeSection& t) {
    const Section s(root, "time");
    s.read("enabled", t.enabled);
    s.read("paused", t.paused);
    s.read("persist", t.persist);
    s.read("day_length_minutes", t.dayLengthMinutes);
    s.read("start_time", t.startTime);
    s.read("lunar_month_days", t.lunarMonthDays);
    s.read("lunar_phase_offset", t.lunarPhaseOffset);
    s.read("save_interval_seconds", t.saveIntervalSeconds);
}

void readSurvival(const toml::table& root, SurvivalConfig& survival) {
    const Section s(root, "survival");
    s.read("enabled", survival.enabled);
    s.read("pack_capacity_ml", survival.packCapacityMl);
    // The file counts these in minutes; the record in seconds. Only a value
    // that was read is converted, so the defaults stay exact.
    if (auto minutes = asDouble(s.find("full_pack_duration_minutes"))) {
        // Example: the default 75 minutes becomes 4500 seconds; a key that asDouble does not
        // accept leaves the field as it was.
        survival.fullPackDurationSeconds = *minutes * 60.0;
    }
    s.read("sprint_consumption_multiplier", survival.sprintConsumptionMultiplier);
    s.read("drink_serving_ml", survival.drinkServingMl);
    if (auto minutes = asDouble(s.find("empty_grace_minutes"))) {
        // 10 minutes of grace, for instance, becomes 600 seconds.
        survival.emptyGraceSeconds = *minutes * 60.0;
    }
    if (auto perMinute = asDouble(s.find("dehydration_damage_per_minute"))) {
        // A rate per minute divides instead: 5 damage per minute becomes 5 / 60 ≈ 0.083 per
        // second.
        survival.dehydrationDamagePerSecond = *perMinute / 60.0;
    }
    s.read("refill_distance_blocks", survival.refillDistanceBlocks);
    s.read("minimum_refill_source_quantity", survival.minimumRefillSourceQuantity);
}

void readAdmin(const toml::table& root, ServerConfig::AdminSection& admin) {
    const Section s(root, "admin");
    // A missing key, or one that is not an array, returns without touching playerUuids. Elements
    // that are not strings, such as numbers, are skipped, and each string is inserted as written,
    // with no check of its form.
    const toml::node* node = s.find("player_uuids");
    const toml::array* uuids = node != nullptr ? node->as_array() : nullptr;
    if (uuids == nullptr) {
        return;
    }
    for (const toml::node& element : *uuids) {
        if (const auto* uuid = element.as_string()) {
            admin.playerUuids.insert(uuid->get());
        }
    }
}

void readSettings(const toml::table& root, ServerConfig::SettingsSection& settings) {
    const Section s(root, "settings");
    s.read("creative_mode", settings.creativeMode);
    s.read("collisions", settings.collisions);
}

} // namespace

void writeDefaultServerConfig(const std::string& path) {
    // std::ios::trunc empties any existing file before defaultText is written, so a hand-edited
    // file at the path is lost.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        throw std::runtime_error("Cannot create config file: " + path);
    }
    out << defaultText;
}

ServerConfig loadServerConfig(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw. When the existence test itself fails (ec set), no
    // default is written and parsing is tried on the path as it stands. An existing file is never
    // overwritten here.
    if (!std::filesystem::exists(path, ec) && !ec) {
        writeDefaultServerConfig(path);
    }

    // Parsing comes before any section is read, so a file that does not parse fails before any
    // check runs.
    const toml::table root = Vennick::Toml::parseConfigFile(path);

    // Each check follows its own section, so the first bad section in file
    // order is the one reported.
    ServerConfig config;
    readNetwork(root, config.network);
    check(isValid(config.network), "network", path);
    readPaths(root, config.paths);
    readWorld(root, config.world);
    readActivity(root, config.activity);
    check(config.activity.isValid(), "activity", path);
    readSimulation(root, config.simulation);
    check(config.simulation.maxMaterialBlocksPerTick >= 1 && config.simulation.maxPlantsPerTick >= 1,
          "simulation", path);
    readWaterCycle(root, config.waterCycle);
    check(isValid(config.waterCycle), "water_cycle", path);
    readWeather(root, config.weather);
    // quantityPerDeposition must lie in 1 to 255, and depositionsPerSecond may be 0. For example,
    // a quantity of 256 or a maximumDepositionsPerTick of 0 rejects the section.
    check(config.weather.depositionsPerSecond >= 0 && config.weather.quantityPerDeposition >= 1 &&
              config.weather.quantityPerDeposition <= 255 && config.weather.maximumDepositionsPerTick >= 1,
          "weather", path);
    readTime(root, config.time);
    readSurvival(root, config.survival);
    check(config.survival.isValid(), "survival", path);
    // admin and settings are read last and without a check; a failure in any earlier check throws
    // before they are read.
    readAdmin(root, config.admin);
    readSettings(root, config.settings);
    return config;
}

} // namespace Mossgrid::Server
