#include "server/simulation/ActiveRegionTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Mossgrid {

namespace {

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// floor(value / size) as a region coordinate. Points far outside any world
// (or NaN) would not convert to 32 bits; they land on the outermost region.
std::int32_t regionCoordinate(double value, std::int32_t size) {
    const double r = std::floor(value / static_cast<double>(size));
    if (std::isnan(r)) {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::clamp(r, static_cast<double>(int32Min), static_cast<double>(int32Max)));
}

} // namespace

ActiveRegionTracker::ActiveRegionTracker(const ActiveRegionConfig& config) : m_config(config) {
    if (!m_config.isValid()) {
        throw std::invalid_argument("Invalid active-region configuration");
    }
}

ActiveRegionPos ActiveRegionTracker::regionOf(const Gl::Point& point) const {
    return {regionCoordinate(point.x, m_config.regionSizeBlocks),
            regionCoordinate(point.z, m_config.regionSizeBlocks)};
}

ActiveRegionPos ActiveRegionTracker::regionOfBlock(const BlockPos& position) const {
    return regionOf(Gl::Point{static_cast<float>(position.x), 0.0f, static_cast<float>(position.z)});
}

ActivityLevel ActiveRegionTracker::levelOf(const ActiveRegionPos& region) const {
    const auto it = m_regions.find(region);
    return it == m_regions.end() ? ActivityLevel::Inactive : it->second.level;
}

std::vector<ActiveRegionChange> ActiveRegionTracker::update(const std::vector<Gl::Point>& players,
                                                            double dt) {
    if (!std::isfinite(dt) || dt < 0.0) {
        dt = 0.0;
    }
    m_playerRegions.clear();

    // Radii may be configured up to 32 bits, so squares and neighbour
    // coordinates are worked out in 64 bits.
    const std::int64_t b = m_config.backgroundRadiusRegions;
    const std::int64_t f = m_config.foregroundRadiusRegions;
    std::map<ActiveRegionPos, ActivityLevel> wanted;
    for (const Gl::Point& point : players) {
        const ActiveRegionPos r = regionOf(point);
        m_playerRegions.insert(r);
        for (std::int64_t dx = -b; dx <= b; ++dx) {
            const std::int64_t x = r.x + dx;
            for (std::int64_t dz = -b; dz <= b; ++dz) {
                const std::int64_t d2 = dx * dx + dz * dz;
                const std::int64_t z = r.z + dz;
                if (d2 > b * b || x < int32Min || x > int32Max || z < int32Min || z > int32Max) {
                    continue;
                }
                const ActivityLevel level =
                    f * f >= d2 ? ActivityLevel::Foreground : ActivityLevel::Background;
                ActivityLevel& entry = wanted[{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)}];
                entry = std::max(entry, level);
            }
        }
    }

    std::vector<ActiveRegionChange> changes;
    for (const auto& [region, level] : wanted) {
        RegionActivity& state = m_regions[region];
        state.graceSecondsRemaining = m_config.deactivationGraceSeconds;
        if (state.level != level) {
            changes.push_back({region.x, region.z, state.level, level});
            state.level = level;
        }
    }
    for (auto it = m_regions.begin(); it != m_regions.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        const double remaining = it->second.graceSecondsRemaining - dt;
        if (remaining > 0.0) {
            it->second.graceSecondsRemaining = remaining;
            ++it;
        } else {
            changes.push_back({it->first.x, it->first.z, it->second.level, ActivityLevel::Inactive});
            it = m_regions.erase(it);
        }
    }

    m_foregroundRegions.clear();
    m_backgroundRegions.clear();
    for (const auto& [region, state] : m_regions) {
        (state.level == ActivityLevel::Foreground ? m_foregroundRegions : m_backgroundRegions).insert(region);
    }
    return changes;
}

} // namespace Mossgrid
