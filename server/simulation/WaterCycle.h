#pragma once

#include "core/BlockData.h"
#include "server/simulation/ActiveRegionTracker.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Mossgrid {

class World;

// The [water_cycle] values the water cycle itself uses.
struct WaterCycleConfig {
    double waterEvaporationQuantityPerHour = 12.0;
    double groundEvaporationQuantityPerHour = 6.0;
    double plantEvaporationQuantityPerHour = 6.0;
    std::uint64_t maximumRegionsPerTick = 2;
    std::uint64_t surfaceSamplesPerRegion = 8;
    std::uint64_t maximumEvaporationQuantityPerTick = 32;
    double maximumCatchUpSeconds = 3600.0;
    double backgroundEvaporationMultiplier = 0.25;
    double windTransportFractionPerSecond = 0.001;
    std::uint64_t maximumVaporTransfersPerTick = 8;
    std::uint64_t maximumVaporQuantityPerTransfer = 256;
};

// The record from the [water_cycle] section, integers sign-extended.
WaterCycleConfig makeWaterCycleConfig(const Server::ServerConfig::WaterCycleSection& section);

// What the weather tells the water cycle each tick.
struct WaterCycleEnvironment {
    double daylight = 1.0; // 0 at night to 1 at noon
    double windX = 0.0;    // wind vector, blocks per second
    double windZ = 0.0;
    double windSpeed = 0.0;
    // Cloud cover of a region, 0 to 1; may be empty.
    std::function<double(ActiveRegionPos)> rainAt;
};

// The saved and listed form of one region's vapour.
struct RegionVapor {
    ActiveRegionPos region;
    double vapor = 0.0;

    friend bool operator==(const RegionVapor&, const RegionVapor&) = default;
};

// What is remembered of one block column.
struct ColumnSample {
    bool valid = false;
    std::int32_t surfaceY = 0; // highest non-empty block, or the world's minimum y - 1
    std::int32_t surfaceType = 0;
    double sampleTime = 0.0; // clock at the last sample or visit
};

struct RegionAtmosphere {
    double vapor = 0.0;
    double lastTransportTime = 0.0;
    // Fractional evaporation owed by the water, moist-ground and plant columns.
    double waterCarry = 0.0;
    double groundCarry = 0.0;
    double plantCarry = 0.0;
    std::uint64_t sampleCursor = 0;
    // One per column: local (lx, lz) at lz * size + lx.
    std::vector<ColumnSample> samples;
};

// The foreground regions followed by the background regions, each ascending.
std::vector<ActiveRegionPos> collectActiveRegions(const ActiveRegionTracker& tracker);

// The water vapour over each region (the regions of the active-region
// tracker). Evaporation from sampled surface columns of active regions adds
// vapour, the wind moves it downwind one region at a time, and the weather
// takes it for clouds and returns it. Vapour is in block-quantity units; what
// leaves a block arrives in the vapour, so water is neither made nor lost.
// No lock: one thread drives it, under the world mutex for update.
class WaterCycle {
public:
    using BlockChangedCallback = std::function<void(const BlockData&)>;

    // Throws std::invalid_argument("Invalid water-cycle region size") for a
    // size below 1.
    explicit WaterCycle(std::int32_t regionSizeBlocks);

    // One tick: resets the counters and, for a finite dt above 0, advances
    // the clock, evaporates and transports. Every block written is reported
    // through onBlockChanged when it is set.
    void update(World& world, const ActiveRegionTracker& tracker, const WaterCycleConfig& config,
                const WaterCycleEnvironment& environment, double dt,
                const BlockChangedCallback& onBlockChanged);

    // A block changed: a sample at or below it is taken again when it is no
    // longer the surface it recorded.
    void onBlockChanged(const BlockData& block);

    double vaporAt(const ActiveRegionPos& region) const;
    double totalVapor() const;
    // Regions with vapour above 0, ascending.
    std::vector<RegionVapor> vaporRegions() const;
    // Quantities that are not finite and above 0 are ignored.
    void addVapor(const ActiveRegionPos& region, double quantity);
    // Takes at most the region's vapour; returns what was taken.
    double removeVapor(const ActiveRegionPos& region, double quantity);
    // Sets a region's saved vapour when it is finite and above 0.
    void restoreRegion(const RegionVapor& saved);

    std::int32_t regionSizeBlocks() const { return m_regionSizeBlocks; }
    double clock() const { return m_clock; }
    const std::map<ActiveRegionPos, RegionAtmosphere>& regions() const { return m_regions; }

    // Counters of the last update.
    std::uint64_t regionsVisited() const { return m_regionsVisited; }
    std::uint64_t samplesTaken() const { return m_samplesTaken; }
    std::uint64_t evaporatedQuantity() const { return m_evaporatedQuantity; }
    std::uint64_t transportedQuantity() const { return m_transportedQuantity; }

private:
    RegionAtmosphere& regionState(const ActiveRegionPos& region);
    void evaporate(World& world, const ActiveRegionTracker& tracker, const WaterCycleConfig& config,
                   const WaterCycleEnvironment& environment, const BlockChangedCallback& onBlockChanged);
    void transportVapor(World& world, const ActiveRegionTracker& tracker, const WaterCycleConfig& config,
                        const WaterCycleEnvironment& environment);
    static std::int32_t surfaceHeightAt(const World& world, std::int32_t x, std::int32_t z);

    std::int32_t m_regionSizeBlocks;
    double m_clock = 0.0;
    std::map<ActiveRegionPos, RegionAtmosphere> m_regions;
    std::uint64_t m_evaporationCursor = 0;
    std::uint64_t m_playerRegionCursor = 0;
    std::uint64_t m_transportCursor = 0;
    std::uint64_t m_regionsVisited = 0;
    std::uint64_t m_samplesTaken = 0;
    std::uint64_t m_evaporatedQuantity = 0;
    std::uint64_t m_transportedQuantity = 0;
};

} // namespace Mossgrid
