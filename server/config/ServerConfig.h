/*
 * Declares the server's settings as plain records whose initialisers are the defaults: the
 * [activity] section as ActiveRegionConfig with its own isValid check, and ServerConfig gathering
 * it with one record per other section. ServerApplication takes the loaded record and then
 * overwrites survival.enabled, network.port, paths.worldData and paths.logFile with the
 * command-line values that are present. Each record defaults operator==, so two configurations
 * compare equal only when every field of every section does.
 */
#pragma once

#include "core/SurvivalConfig.h"

#include <cstdint>
#include <set>
#include <string>

namespace Mossgrid {

// The [activity] section: the regions kept active around players.
struct ActiveRegionConfig {
    // The defaults pass isValid: size 24 is at least 1, and 0 <= 8 <= 14 holds for the two radii.
    std::int32_t regionSizeBlocks = 24;
    std::int32_t foregroundRadiusRegions = 8;
    std::int32_t backgroundRadiusRegions = 14;
    // isValid rejects a negative, NaN or infinite grace.
    double deactivationGraceSeconds = 30.0;

    // The conditions under which an active-region tracker accepts the
    // section: a positive region size, 0 <= foreground <= background, and a
    // finite grace of at least 0.
    bool isValid() const;

    friend bool operator==(const ActiveRegionConfig&, const ActiveRegionConfig&) = default;
};

namespace Server {

// The server configuration: one member record per section of the
// configuration file, every field holding the file's default until loaded.
// Fields are named after their keys in lowerCamelCase.
struct ServerConfig {
    struct NetworkSection {
        // All IPv4 interfaces; printed with the port in the startup banner as address:port.
        std::string bindAddress = "0.0.0.0";
        // The --port option replaces it, accepting only 1 to 65535.
        std::int32_t port = 7777;
        std::int32_t visibleSnapshotRadius = 8;
        std::int32_t objectUpdateRateHz = 20;
        // Optional keys, not in the default file: a connection that has not
        // completed its hello by then is closed; connections beyond the caps
        // are closed as soon as they are accepted.
        double helloTimeoutSeconds = 10.0;
        std::int32_t maxConnections = 256;
        // By default 16 per address out of 256 in all.
        std::int32_t maxConnectionsPerAddress = 16;

        friend bool operator==(const NetworkSection&, const NetworkSection&) = default;
    };

    struct PathsSection {
        // ServerApplication locks this directory through server.lock before writing anything, the
        // log included.
        std::string worldData = "world-data";
        std::string logFile = "server.log";

        friend bool operator==(const PathsSection&, const PathsSection&) = default;
    };

    struct WorldSection {
        std::int32_t gridItemSizeXz = 24;
        std::int32_t gridItemSizeY = 1;
        std::int32_t sizeXzBlocks = 1024;
        std::int32_t sizeYBlocks = 512;
        std::int32_t bottomY = 0;
        std::string terrainGenerator = "simplexNoise";

        friend bool operator==(const WorldSection&, const WorldSection&) = default;
    };

    struct SimulationSection {
        std::int32_t maxMaterialBlocksPerTick = 2048;
        std::int32_t maxPlantsPerTick = 512;

        friend bool operator==(const SimulationSection&, const SimulationSection&) = default;
    };

    struct WaterCycleSection {
        bool enabled = true;
        double waterEvaporationQuantityPerHour = 12.0;
        double groundEvaporationQuantityPerHour = 6.0;
        double plantEvaporationQuantityPerHour = 6.0;
        std::int32_t maximumRegionsPerTick = 2;
        std::int32_t surfaceSamplesPerRegion = 8;
        std::int32_t maximumEvaporationQuantityPerTick = 32;
        double maximumCatchUpSeconds = 3600.0;
        double backgroundEvaporationMultiplier = 0.25;
        double windTransportFractionPerSecond = 0.001;
        std::int32_t maximumVaporTransfersPerTick = 8;
        std::int32_t maximumVaporQuantityPerTransfer = 256;
        double condensationThresholdQuantity = 2000.0;
        std::int32_t minimumCloudWaterQuantity = 2000;
        std::int32_t maximumCloudWaterQuantity = 8000;
        std::int32_t maximumNaturalClouds = 64;
        std::int32_t maximumCondensationRegionsPerCheck = 32;
        std::int32_t maximumCondensationsPerCheck = 1;

        friend bool operator==(const WaterCycleSection&, const WaterCycleSection&) = default;
    };

    struct WeatherSection {
        bool enabled = true;
        bool persist = true;
        std::int32_t activeRadius = 320;
        // Each minimum/maximum pair in this section defaults to minimum below maximum, e.g. cloud
        // lifetimes of 300 to 900 seconds.
        std::int32_t minimumCloudRadius = 24;
        std::int32_t maximumCloudRadius = 64;
        double rainThreshold = 0.55;
        std::int32_t depositionsPerSecond = 16;
        std::int32_t quantityPerDeposition = 4;
        std::int32_t maximumDepositionsPerTick = 64;
        std::int32_t minimumCloudLifetimeSeconds = 300;
        std::int32_t maximumCloudLifetimeSeconds = 900;
        std::int32_t minimumStrengthTargetSeconds = 20;
        std::int32_t maximumStrengthTargetSeconds = 60;
        std::int32_t minimumStrengthTransitionSeconds = 30;
        std::int32_t maximumStrengthTransitionSeconds = 90;
        double minimumWindSpeed = 0.0;
        double maximumWindSpeed = 2.0;
        std::int32_t minimumWindChangeSeconds = 60;
        std::int32_t maximumWindChangeSeconds = 180;
        std::int32_t cloudSpawnCheckSeconds = 20;
        std::int32_t saveIntervalSeconds = 30;
        std::int32_t randomSeed = 1337;

        friend bool operator==(const WeatherSection&, const WeatherSection&) = default;
    };

    struct TimeSection {
        bool enabled = true;
        bool paused = false;
        bool persist = true;
        double dayLengthMinutes = 20.0;
        double startTime = 0.30;
        std::int32_t lunarMonthDays = 28;
        double lunarPhaseOffset = 0.5;
        std::int32_t saveIntervalSeconds = 30;

        friend bool operator==(const TimeSection&, const TimeSection&) = default;
    };

    struct AdminSection {
        // A std::set: a uuid listed twice is stored once, and equality ignores listing order since
        // entries are kept sorted.
        std::set<std::string> playerUuids;

        friend bool operator==(const AdminSection&, const AdminSection&) = default;
    };

    struct SettingsSection {
        bool creativeMode = false;
        bool collisions = true;

        friend bool operator==(const SettingsSection&, const SettingsSection&) = default;
    };

    NetworkSection network;
    PathsSection paths;
    WorldSection world;
    ActiveRegionConfig activity;
    SimulationSection simulation;
    WaterCycleSection waterCycle;
    WeatherSection weather;
    TimeSection time;
    // Its enabled flag is overwritten by --survival-enabled when that option is given.
    SurvivalConfig survival;
    AdminSection admin;
    SettingsSection settings;

    // Compares member-wise in declaration order, which needs SurvivalConfig and
    // std::set<std::string> to provide == as well.
    friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

} // namespace Server
} // namespace Mossgrid
