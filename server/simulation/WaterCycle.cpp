/*
 * Simulates evaporation of surface water into per-region vapour and its drift with the wind.
 * update advances an internal clock, then runs evaporate and after it transportVapor. evaporate
 * visits a bounded set of active regions, samples their columns in rotating order, and moves water
 * quantity or moisture from each sampled surface block into the region's vapour, keeping
 * fractional carries. transportVapor then shifts vapour one region downwind. Each region's record
 * caches column surfaces stamped with the clock; onBlockChanged invalidates a cached surface when
 * a write lands on or above it, and the time since a column's last visit drives its evaporation.
 */
#include "server/simulation/WaterCycle.h"

#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Mossgrid {

namespace {

// The test is half-open and takes 64-bit coordinates, because region index times region size can
// leave the 32-bit range.
bool insideLimitsXz(const World& world, std::int64_t x, std::int64_t z) {
    const BlockPos& lo = world.getMinLimits();
    const BlockPos& hi = world.getMaxLimits();
    return x >= lo.x && x < hi.x && z >= lo.z && z < hi.z;
}

// Whether the block square of a region touches the world's x and z limits.
bool regionOverlapsWorld(const World& world, const ActiveRegionPos& region, std::int64_t size) {
    const BlockPos& lo = world.getMinLimits();
    const BlockPos& hi = world.getMaxLimits();
    // Region origin in blocks, computed in 64 bits; the overlap is half-open on both axes.
    const std::int64_t x0 = region.x * size;
    const std::int64_t z0 = region.z * size;
    return x0 < hi.x && x0 + size > lo.x && z0 < hi.z && z0 + size > lo.z;
}

double sunFactor(double daylight) {
    if (daylight < 0.0) {
        return 0.15;
    }
    if (daylight > 1.0) {
        return 1.0;
    }
    return 0.15 + 0.85 * daylight;
}

// Rain cover c in [0, 1] cuts evaporation down to 35 % at full cover; c = 0.4 gives 0.74. Without
// a callback there is no reduction.
double rainFactor(const WaterCycleEnvironment& environment, const ActiveRegionPos& region) {
    if (!environment.rainAt) {
        return 1.0;
    }
    const double c = environment.rainAt(region);
    if (c < 0.0) {
        return 1.0;
    }
    if (c > 1.0) {
        return 0.35;
    }
    return 1.0 - 0.65 * c;
}

// The catch-up cap: a value that is not above 0 (NaN included) allows none.
double catchUpCap(const WaterCycleConfig& config) {
    return config.maximumCatchUpSeconds > 0.0 ? config.maximumCatchUpSeconds : 0.0;
}

} // namespace

WaterCycleConfig makeWaterCycleConfig(const Server::ServerConfig::WaterCycleSection& section) {
    // Counts are widened through int64 into uint64, so a negative setting such as -1 becomes 2^64
    // - 1.
    const auto widened = [](std::int32_t value) { return static_cast<std::uint64_t>(std::int64_t{value}); };
    WaterCycleConfig c;
    c.waterEvaporationQuantityPerHour = section.waterEvaporationQuantityPerHour;
    c.groundEvaporationQuantityPerHour = section.groundEvaporationQuantityPerHour;
    c.plantEvaporationQuantityPerHour = section.plantEvaporationQuantityPerHour;
    c.maximumRegionsPerTick = widened(section.maximumRegionsPerTick);
    c.surfaceSamplesPerRegion = widened(section.surfaceSamplesPerRegion);
    c.maximumEvaporationQuantityPerTick = widened(section.maximumEvaporationQuantityPerTick);
    c.maximumCatchUpSeconds = section.maximumCatchUpSeconds;
    c.backgroundEvaporationMultiplier = section.backgroundEvaporationMultiplier;
    c.windTransportFractionPerSecond = section.windTransportFractionPerSecond;
    c.maximumVaporTransfersPerTick = widened(section.maximumVaporTransfersPerTick);
    c.maximumVaporQuantityPerTransfer = widened(section.maximumVaporQuantityPerTransfer);
    return c;
}

std::vector<ActiveRegionPos> collectActiveRegions(const ActiveRegionTracker& tracker) {
    // Foreground regions come first, then background ones. evaporate and transportVapor both index
    // this order with rotating cursors, so the order decides which regions are visited.
    std::vector<ActiveRegionPos> regions(tracker.foregroundRegions().begin(),
                                         tracker.foregroundRegions().end());
    regions.insert(regions.end(), tracker.backgroundRegions().begin(), tracker.backgroundRegions().end());
    return regions;
}

WaterCycle::WaterCycle(std::int32_t regionSizeBlocks) : m_regionSizeBlocks(regionSizeBlocks) {
    // The size divides block coordinates and sets the number of cached columns per region, so it
    // must be at least 1.
    if (regionSizeBlocks < 1) {
        throw std::invalid_argument("Invalid water-cycle region size");
    }
}

RegionAtmosphere& WaterCycle::regionState(const ActiveRegionPos& region) {
    // operator[] creates a record on first use. A record with the wrong sample count, which in
    // practice means a new one, is sized to size² columns and has its transport time set to now,
    // so it gets no catch-up for time before it existed.
    RegionAtmosphere& rec = m_regions[region];
    const auto columns =
        static_cast<std::size_t>(m_regionSizeBlocks) * static_cast<std::size_t>(m_regionSizeBlocks);
    if (rec.samples.size() != columns) {
        rec.samples.resize(columns);
        rec.lastTransportTime = m_clock;
    }
    return rec;
}

void WaterCycle::update(World& world, const ActiveRegionTracker& tracker, const WaterCycleConfig& config,
                        const WaterCycleEnvironment& environment, double dt,
                        const BlockChangedCallback& onBlockChanged) {
    // The statistics are reset even when dt is rejected, so they always describe the latest call.
    m_regionsVisited = 0;
    m_samplesTaken = 0;
    m_evaporatedQuantity = 0;
    m_transportedQuantity = 0;
    if (!std::isfinite(dt) || dt <= 0.0) {
        return;
    }
    m_clock += dt;
    // Evaporation runs before transport, so vapour made this tick can be carried downwind in the
    // same tick.
    evaporate(world, tracker, config, environment, onBlockChanged);
    transportVapor(world, tracker, config, environment);
}

void WaterCycle::onBlockChanged(const BlockData& block) {
    const std::int64_t s = m_regionSizeBlocks;
    const BlockPos& p = block.position;
    // Floored division puts negative coordinates in the right region: x = -1 with size 16 falls in
    // region -1 at local column 15.
    const auto rx = static_cast<std::int32_t>(std::floor(static_cast<double>(p.x) / static_cast<double>(s)));
    const auto rz = static_cast<std::int32_t>(std::floor(static_cast<double>(p.z) / static_cast<double>(s)));
    const auto it = m_regions.find({rx, rz});
    if (it == m_regions.end()) {
        return;
    }
    const std::int64_t lx = p.x - std::int64_t{rx} * s;
    const std::int64_t lz = p.z - std::int64_t{rz} * s;
    if (lx < 0 || lx >= s || lz < 0 || lz >= s) {
        return;
    }
    const auto index = static_cast<std::size_t>(lz * s + lx);
    if (index >= it->second.samples.size()) {
        return;
    }
    ColumnSample& k = it->second.samples[index];
    // Writes below the cached surface, or at the surface keeping its type, leave the sample as it
    // is. Writes above it, or that change its type, force a fresh surface scan on the next visit.
    if (!k.valid || p.y < k.surfaceY || (p.y == k.surfaceY && block.typeId() == k.surfaceType)) {
        return;
    }
    k.valid = false;
    k.sampleTime = m_clock;
}

// Returns the highest non-empty y, or one below the world's minimum for an empty column.
std::int32_t WaterCycle::surfaceHeightAt(const World& world, std::int32_t x, std::int32_t z) {
    const std::int64_t minY = world.getMinLimits().y;
    for (std::int64_t y = std::int64_t{world.getMaxLimits().y} - 1; y >= minY; --y) {
        if (!world.getBlock(BlockPos{x, static_cast<std::int32_t>(y), z}).isEmpty()) {
            return static_cast<std::int32_t>(y);
        }
    }
    return static_cast<std::int32_t>(minY - 1);
}

void WaterCycle::evaporate(World& world, const ActiveRegionTracker& tracker, const WaterCycleConfig& config,
                           const WaterCycleEnvironment& environment,
                           const BlockChangedCallback& onBlockChanged) {
    const std::vector<ActiveRegionPos> active = collectActiveRegions(tracker);
    const std::uint64_t n = active.size();
    if (n == 0 || config.maximumRegionsPerTick == 0) {
        return;
    }
    const std::uint64_t q = std::min<std::uint64_t>(config.maximumRegionsPerTick, n);

    // One region that holds a player first, then the rotation through the
    // active regions.
    std::vector<ActiveRegionPos> chosen;
    const auto& playerRegions = tracker.playerRegions();
    if (!playerRegions.empty()) {
        // One player region is taken per tick, rotating through them, so regions that hold players
        // are visited even when the general rotation is elsewhere.
        const std::uint64_t k = m_playerRegionCursor % playerRegions.size();
        ++m_playerRegionCursor;
        chosen.push_back(*std::next(playerRegions.begin(), static_cast<std::ptrdiff_t>(k)));
    }
    if (chosen.size() < q) {
        // The rest is filled from the active list starting at the cursor, with duplicates of the
        // player region skipped. The cursor then moves by q, or by 1 when the player region alone
        // fills the quota.
        for (std::uint64_t i = 0; i < n && chosen.size() < q; ++i) {
            const ActiveRegionPos& candidate = active[(m_evaporationCursor + i) % n];
            if (std::find(chosen.begin(), chosen.end(), candidate) == chosen.end()) {
                chosen.push_back(candidate);
            }
        }
        m_evaporationCursor = (m_evaporationCursor + q) % n;
    } else {
        m_evaporationCursor = (m_evaporationCursor + 1) % n;
    }

    std::uint64_t budget = config.maximumEvaporationQuantityPerTick;
    const double sun = sunFactor(environment.daylight);
    // Each unit of wind speed adds 20 %; zero, negative or NaN wind leaves the factor at 1.
    const double wind = environment.windSpeed > 0.0 ? 1.0 + 0.2 * environment.windSpeed : 1.0;
    const double cap = catchUpCap(config);
    const std::int64_t s = m_regionSizeBlocks;
    const std::uint64_t columns = static_cast<std::uint64_t>(s) * static_cast<std::uint64_t>(s);
    const std::int32_t minY = world.getMinLimits().y;
    const WorldCatalog& catalog = WorldCatalog::instance();

    for (const ActiveRegionPos& region : chosen) {
        RegionAtmosphere& rec = regionState(region);
        ++m_regionsVisited;
        const ActivityLevel level = tracker.levelOf(region);
        const bool foreground = level == ActivityLevel::Foreground;
        const double levelFactor =
            foreground ? 1.0 : std::clamp(config.backgroundEvaporationMultiplier, 0.0, 1.0);
        double factor = levelFactor * sun * wind * rainFactor(environment, region);
        if (!std::isfinite(factor)) {
            factor = 0.0; // a broken environment value must not turn into vapour
        }

        // Background regions take a quarter of the samples and at least 1 (16 gives 4, 0 gives 1).
        // The count is then capped at the column count, so no column is visited twice in a tick.
        std::uint64_t visits = config.surfaceSamplesPerRegion;
        if (!foreground) {
            visits = visits <= 7 ? 1 : visits / 4;
        }
        visits = std::min(visits, columns);

        for (std::uint64_t v = 0; v < visits; ++v) {
            // The cursor walks columns row by row: idx % s is the x offset and idx / s the z
            // offset inside the region.
            const std::uint64_t h = rec.sampleCursor++;
            ++m_samplesTaken;
            const std::uint64_t idx = h % columns;
            const std::int64_t x64 =
                s * region.x + static_cast<std::int64_t>(idx % static_cast<std::uint64_t>(s));
            const std::int64_t z64 =
                s * region.z + static_cast<std::int64_t>(idx / static_cast<std::uint64_t>(s));
            ColumnSample& k = rec.samples[idx];
            if (!insideLimitsXz(world, x64, z64)) {
                continue;
            }
            const auto x = static_cast<std::int32_t>(x64);
            const auto z = static_cast<std::int32_t>(z64);

            // A first visit only records the surface and the time, so evaporation starts from the
            // next visit.
            if (!k.valid) {
                k.surfaceY = surfaceHeightAt(world, x, z);
                k.surfaceType = k.surfaceY >= minY ? world.getBlock(BlockPos{x, k.surfaceY, z}).typeId() : 0;
                k.valid = true;
                k.sampleTime = m_clock;
                continue;
            }
            double t = m_clock - k.sampleTime;
            if (t < 0.0) {
                k.sampleTime = m_clock;
                continue;
            }
            // Elapsed time is capped at the catch-up limit. The sample time moves on even when the
            // budget is spent, so that time is dropped, not owed.
            t = std::min(cap, t);
            k.sampleTime = m_clock;
            if (t <= 0.0 || budget == 0) {
                continue;
            }
            const Gl::Point surfacePoint{static_cast<float>(x), static_cast<float>(k.surfaceY),
                                         static_cast<float>(z)};
            if (!surfacePoint.isInside(world.getBounds())) {
                continue;
            }

            BlockData block = world.getBlock(BlockPos{x, k.surfaceY, z});
            // The surface type changed without a callback, so the column is rescanned on its next
            // visit.
            if (block.typeId() != k.surfaceType) {
                k.valid = false;
                continue;
            }

            double rate = 0.0;
            std::uint8_t available = 0;
            double* carry = nullptr;
            // Checked in this order: water, then plant, then ground that holds moisture. Each kind
            // has its own carry per region, and any other block does not evaporate.
            const bool water = block.type() == BlockType::Water;
            if (water) {
                rate = config.waterEvaporationQuantityPerHour;
                available = block.quantity();
                carry = &rec.waterCarry;
            } else if (const WorldClass* c = catalog.find(block.type()); c != nullptr && c->hasPlant()) {
                rate = config.plantEvaporationQuantityPerHour;
                available = block.moisture();
                carry = &rec.plantCarry;
            } else if (c != nullptr && c->hasMoisture()) {
                rate = config.groundEvaporationQuantityPerHour;
                available = block.moisture();
                carry = &rec.groundCarry;
            } else {
                continue;
            }
            if (!(rate > 0.0) || available == 0) {
                continue;
            }

            // Example: 36 units per hour, factor 0.5 and 60 s give 0.3 plus the carry, and amounts
            // below 1 build up in the carry.
            const double owed = rate * factor * t / 3600.0 + *carry;
            if (!std::isfinite(owed)) {
                continue;
            }
            const double whole = std::floor(owed);
            if (whole < 1.0) {
                *carry = owed;
                continue;
            }
            // Compared as doubles first: the owed amount may exceed 64 bits.
            const auto amount = static_cast<std::uint64_t>(
                std::min({whole, static_cast<double>(budget), static_cast<double>(available)}));
            budget -= amount;
            *carry = owed - static_cast<double>(amount);
            rec.vapor += static_cast<double>(amount);
            m_evaporatedQuantity += amount;

            if (water) {
                // A water block that is emptied becomes Empty, and its sample is invalidated
                // because the surface has dropped.
                const auto left = static_cast<std::uint8_t>(block.quantity() - amount);
                if (left > 0) {
                    block.setQuantity(left);
                    block.setMoisture(left);
                } else {
                    block = BlockData(block.position, BlockType::Empty);
                    k.valid = false;
                }
            } else {
                block.setMoisture(static_cast<std::uint8_t>(block.moisture() - amount));
            }
            world.setBlock(block);
            if (onBlockChanged) {
                onBlockChanged(block);
            }
        }
    }
}

void WaterCycle::transportVapor(World& world, const ActiveRegionTracker& tracker,
                                const WaterCycleConfig& config, const WaterCycleEnvironment& environment) {
    const std::vector<ActiveRegionPos> active = collectActiveRegions(tracker);
    const std::uint64_t n = active.size();
    if (n == 0 || config.maximumVaporTransfersPerTick == 0 ||
        !(config.windTransportFractionPerSecond > 0.0)) {
        return;
    }
    std::int64_t dx = 0;
    std::int64_t dz = 0;
    // The wind moves vapour one region along its dominant axis. Ties go to x, and a zero wind
    // points to +x, although a transfer still needs a wind speed above 0.
    if (std::fabs(environment.windX) >= std::fabs(environment.windZ)) {
        dx = environment.windX < 0.0 ? -1 : 1;
    } else {
        dz = environment.windZ < 0.0 ? -1 : 1;
    }

    const std::uint64_t k = std::min<std::uint64_t>(config.maximumVaporTransfersPerTick, n);
    const double cap = catchUpCap(config);
    const std::int64_t s = m_regionSizeBlocks;
    // Changes are collected and applied after the loop, so vapour a region receives this tick is
    // not passed on in the same tick.
    std::map<ActiveRegionPos, double> changes;
    for (std::uint64_t i = 0; i < k; ++i) {
        const ActiveRegionPos source = active[(m_transportCursor + i) % n];
        RegionAtmosphere& rec = regionState(source);
        const double t = std::clamp(m_clock - rec.lastTransportTime, 0.0, cap);
        const double v = rec.vapor;
        rec.lastTransportTime = m_clock;
        if (v <= 0.0 || t <= 0.0 || !(environment.windSpeed > 0.0)) {
            continue;
        }
        // Example: t = 1 s, fraction 0.01, vapour 500 and wind 2 move 10 units. Wind above 4
        // counts as 4.
        double amount = std::floor(t * (config.windTransportFractionPerSecond * v) *
                                   std::min(environment.windSpeed, 4.0));
        amount = std::min({amount, v, static_cast<double>(config.maximumVaporQuantityPerTransfer)});
        if (!(amount > 0.0)) {
            continue;
        }
        const std::int64_t tx = std::int64_t{source.x} + dx;
        const std::int64_t tz = std::int64_t{source.z} + dz;
        if (tx < std::numeric_limits<std::int32_t>::min() || tx > std::numeric_limits<std::int32_t>::max() ||
            tz < std::numeric_limits<std::int32_t>::min() || tz > std::numeric_limits<std::int32_t>::max()) {
            continue;
        }
        const ActiveRegionPos target{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz)};
        // Vapour stays put when the downwind region is inactive or lies wholly outside the world.
        if (tracker.levelOf(target) == ActivityLevel::Inactive || !regionOverlapsWorld(world, target, s)) {
            continue;
        }
        changes[source] -= amount;
        changes[target] += amount;
        m_transportedQuantity += static_cast<std::uint64_t>(amount);
    }
    for (const auto& [region, change] : changes) {
        RegionAtmosphere& rec = regionState(region);
        // Kept at or above 0 so rounding in the summed changes cannot leave negative vapour.
        rec.vapor = std::max(0.0, rec.vapor + change);
    }
    m_transportCursor = (m_transportCursor + k) % n;
}

double WaterCycle::vaporAt(const ActiveRegionPos& region) const {
    // A lookup only: unlike regionState, it does not create a record.
    const auto it = m_regions.find(region);
    return it == m_regions.end() ? 0.0 : it->second.vapor;
}

double WaterCycle::totalVapor() const {
    double total = 0.0;
    for (const auto& [region, rec] : m_regions) {
        total += rec.vapor;
    }
    return total;
}

std::vector<RegionVapor> WaterCycle::vaporRegions() const {
    std::vector<RegionVapor> result;
    for (const auto& [region, rec] : m_regions) {
        if (rec.vapor > 0.0) {
            result.push_back({region, rec.vapor});
        }
    }
    return result;
}

// Non-finite and non-positive amounts are ignored.
void WaterCycle::addVapor(const ActiveRegionPos& region, double quantity) {
    if (std::isfinite(quantity) && quantity > 0.0) {
        regionState(region).vapor += quantity;
    }
}

// Returns what was taken, at most the region's vapour. Asking an unknown region creates its
// record.
double WaterCycle::removeVapor(const ActiveRegionPos& region, double quantity) {
    if (!std::isfinite(quantity) || quantity <= 0.0) {
        return 0.0;
    }
    RegionAtmosphere& rec = regionState(region);
    const double taken = std::min(quantity, rec.vapor);
    rec.vapor -= taken;
    return taken;
}

// Replaces the region's vapour rather than adding to it; saved values that are not finite or not
// positive are ignored.
void WaterCycle::restoreRegion(const RegionVapor& saved) {
    if (std::isfinite(saved.vapor) && saved.vapor > 0.0) {
        regionState(saved.region).vapor = saved.vapor;
    }
}

} // namespace Mossgrid
