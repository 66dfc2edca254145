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

// The largest n with n * n <= v, for 0 <= v < 2^63.
std::int64_t isqrt(std::int64_t v) {
    auto n = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (n > 0 && n > v / n) {
        --n;
    }
    while ((n + 1) <= v / (n + 1)) {
        ++n;
    }
    return n;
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
    // Players in one region want the same regions: each region counts once.
    std::vector<ActiveRegionPos> centres;
    centres.reserve(players.size());
    for (const Gl::Point& point : players) {
        centres.push_back(regionOf(point));
    }
    std::sort(centres.begin(), centres.end());
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    m_playerRegions = std::set<ActiveRegionPos>(centres.begin(), centres.end());

    const std::vector<std::pair<ActiveRegionPos, ActivityLevel>> wanted = wantedRegions(centres);

    // Both lists are in ascending order: one walk over each.
    std::vector<ActiveRegionChange> changes;
    auto state = m_regions.begin();
    for (const auto& [region, level] : wanted) {
        while (state != m_regions.end() && state->first < region) {
            ++state;
        }
        if (state == m_regions.end() || region < state->first) {
            state = m_regions.emplace_hint(state, region, RegionActivity{});
        }
        state->second.graceSecondsRemaining = m_config.deactivationGraceSeconds;
        if (state->second.level != level) {
            changes.push_back({region.x, region.z, state->second.level, level});
            state->second.level = level;
        }
        ++state;
    }
    auto want = wanted.begin();
    for (auto it = m_regions.begin(); it != m_regions.end();) {
        while (want != wanted.end() && want->first < it->first) {
            ++want;
        }
        if (want != wanted.end() && want->first == it->first) {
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

    // The levels and the set of regions changed only where a change was reported.
    if (!changes.empty()) {
        m_foregroundRegions.clear();
        m_backgroundRegions.clear();
        for (const auto& [region, activity] : m_regions) {
            auto& regions = activity.level == ActivityLevel::Foreground ? m_foregroundRegions : m_backgroundRegions;
            regions.insert(regions.end(), region);
        }
    }
    return changes;
}

std::vector<std::pair<ActiveRegionPos, ActivityLevel>>
ActiveRegionTracker::wantedRegions(const std::vector<ActiveRegionPos>& centres) const {
    std::vector<std::pair<ActiveRegionPos, ActivityLevel>> wanted;
    if (centres.empty()) {
        return wanted;
    }
    // Radii may be configured up to 32 bits, so squares and neighbour
    // coordinates are worked out in 64 bits.
    const std::int64_t b = m_config.backgroundRadiusRegions;
    const std::int64_t f = m_config.foregroundRadiusRegions;
    std::int64_t x0 = int32Max, x1 = int32Min, z0 = int32Max, z1 = int32Min;
    for (const ActiveRegionPos& c : centres) {
        x0 = std::min<std::int64_t>(x0, c.x);
        x1 = std::max<std::int64_t>(x1, c.x);
        z0 = std::min<std::int64_t>(z0, c.z);
        z1 = std::max<std::int64_t>(z1, c.z);
    }
    x0 = std::max(x0 - b, int32Min);
    x1 = std::min(x1 + b, int32Max);
    z0 = std::max(z0 - b, int32Min);
    z1 = std::min(z1 + b, int32Max);
    const std::int64_t width = x1 - x0 + 1;
    const std::int64_t depth = z1 - z0 + 1;

    // Each centre's disc, row by row: the cells within b, the inner ones
    // within f in the foreground; a region keeps the highest level wanted.
    const auto forEachDiscRow = [&](const ActiveRegionPos& c, auto&& row) {
        for (std::int64_t dx = -b; dx <= b; ++dx) {
            const std::int64_t x = c.x + dx;
            if (x < x0 || x > x1) {
                continue;
            }
            const std::int64_t outer = isqrt(b * b - dx * dx);
            const std::int64_t inner = dx * dx <= f * f ? isqrt(f * f - dx * dx) : -1;
            row(x, std::max<std::int64_t>(c.z - outer, z0), std::min<std::int64_t>(c.z + outer, z1), c.z - inner,
                c.z + inner);
        }
    };

    // A table pays off where the discs cover a good part of the area around
    // the players; players far apart are cheaper as a list.
    // (In double: radii of 32 bits overflow the square in 64.)
    const double discCells = static_cast<double>(centres.size()) * static_cast<double>(2 * b + 1) *
                             static_cast<double>(2 * b + 1);
    if (width <= DenseCellLimit && depth <= DenseCellLimit / width &&
        static_cast<double>(width * depth) <= 4.0 * discCells) {
        std::vector<std::uint8_t> levels(static_cast<std::size_t>(width * depth), 0);
        for (const ActiveRegionPos& c : centres) {
            forEachDiscRow(c, [&](std::int64_t x, std::int64_t from, std::int64_t to, std::int64_t innerFrom,
                                  std::int64_t innerTo) {
                const std::int64_t rowStart = (x - x0) * depth - z0;
                for (std::int64_t z = from; z <= to; ++z) {
                    const std::uint8_t level = z >= innerFrom && z <= innerTo ? 2 : 1;
                    std::uint8_t& cell = levels[static_cast<std::size_t>(rowStart + z)];
                    cell = std::max(cell, level);
                }
            });
        }
        for (std::int64_t i = 0; i < width * depth; ++i) {
            if (levels[static_cast<std::size_t>(i)] != 0) {
                wanted.push_back({{static_cast<std::int32_t>(x0 + i / depth), static_cast<std::int32_t>(z0 + i % depth)},
                                  static_cast<ActivityLevel>(levels[static_cast<std::size_t>(i)])});
            }
        }
        return wanted;
    }

    // Players far apart: the discs as a list, sorted, the highest level of each region kept.
    for (const ActiveRegionPos& c : centres) {
        forEachDiscRow(c, [&](std::int64_t x, std::int64_t from, std::int64_t to, std::int64_t innerFrom,
                              std::int64_t innerTo) {
            for (std::int64_t z = from; z <= to; ++z) {
                wanted.push_back({{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)},
                                  z >= innerFrom && z <= innerTo ? ActivityLevel::Foreground
                                                                 : ActivityLevel::Background});
            }
        });
    }
    std::sort(wanted.begin(), wanted.end());
    // Sorted by level within a region: the last of each region is its highest.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (i + 1 < wanted.size() && wanted[i + 1].first == wanted[i].first) {
            continue;
        }
        wanted[kept++] = wanted[i];
    }
    wanted.resize(kept);
    return wanted;
}

} // namespace Mossgrid
