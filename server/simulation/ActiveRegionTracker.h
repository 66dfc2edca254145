#pragma once

#include "core/Box.h"
#include "core/IntPos.h"
#include "server/config/ServerConfig.h"

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Mossgrid {

// How much of the simulation runs in a region; compared as numbers.
enum class ActivityLevel : std::int32_t {
    Inactive = 0,
    Background = 1,
    Foreground = 2,
};

// A square of regionSizeBlocks x regionSizeBlocks block columns, the full
// height of the world: region (x, z) covers x * size <= block x < (x + 1) *
// size, and the same along z. Ordered by x, then z.
struct ActiveRegionPos {
    std::int32_t x = 0;
    std::int32_t z = 0;

    friend constexpr bool operator==(const ActiveRegionPos&, const ActiveRegionPos&) = default;
    friend constexpr std::strong_ordering operator<=>(const ActiveRegionPos&,
                                                      const ActiveRegionPos&) = default;
};

// One change of level reported by an update.
struct ActiveRegionChange {
    std::int32_t x = 0;
    std::int32_t z = 0;
    ActivityLevel oldLevel = ActivityLevel::Inactive;
    ActivityLevel newLevel = ActivityLevel::Inactive;

    friend bool operator==(const ActiveRegionChange&, const ActiveRegionChange&) = default;
};

struct RegionActivity {
    ActivityLevel level = ActivityLevel::Inactive;
    double graceSecondsRemaining = 0.0;
};

// The activity of the regions around the players: a foreground disc around
// each player's region inside a wider background disc. A region no player
// wants keeps its level for the grace time, so that a player walking along a
// border does not switch regions on and off at every tick. No lock of its
// own: one thread updates and reads it.
class ActiveRegionTracker {
public:
    // Throws std::invalid_argument("Invalid active-region configuration")
    // unless the configuration isValid().
    explicit ActiveRegionTracker(const ActiveRegionConfig& config);

    // The region of a world point (y ignored), rounded towards minus infinity.
    ActiveRegionPos regionOf(const Gl::Point& point) const;
    // The region of a block, through the block's corner point.
    ActiveRegionPos regionOfBlock(const BlockPos& position) const;
    // Inactive for a region without an entry.
    ActivityLevel levelOf(const ActiveRegionPos& region) const;

    // Advances the state by dt seconds (NaN, infinite or negative counts as
    // 0) for the given player positions. Returns the changes: first those of
    // wanted regions, then the removals, each in ascending region order.
    std::vector<ActiveRegionChange> update(const std::vector<Gl::Point>& players, double dt);

    const ActiveRegionConfig& config() const { return m_config; }
    std::int32_t regionSizeBlocks() const { return m_config.regionSizeBlocks; }
    // Exactly the Background and Foreground regions.
    const std::map<ActiveRegionPos, RegionActivity>& regions() const { return m_regions; }
    // Regions that held a player at the last update.
    const std::set<ActiveRegionPos>& playerRegions() const { return m_playerRegions; }
    const std::set<ActiveRegionPos>& foregroundRegions() const { return m_foregroundRegions; }
    const std::set<ActiveRegionPos>& backgroundRegions() const { return m_backgroundRegions; }

private:
    // Up to this many regions around the players are worked out in a dense
    // table; beyond, as a sorted list.
    static constexpr std::int64_t DenseCellLimit = std::int64_t{1} << 22;

    // The regions that the players in `centres` (ascending, distinct) want,
    // ascending, each with the highest level any of them wants.
    std::vector<std::pair<ActiveRegionPos, ActivityLevel>>
    wantedRegions(const std::vector<ActiveRegionPos>& centres) const;

    ActiveRegionConfig m_config;
    std::map<ActiveRegionPos, RegionActivity> m_regions;
    std::set<ActiveRegionPos> m_playerRegions;
    std::set<ActiveRegionPos> m_foregroundRegions;
    std::set<ActiveRegionPos> m_backgroundRegions;
};

} // namespace Mossgrid
