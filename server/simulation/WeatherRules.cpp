/*
 * Turns weather configuration into safe draw ranges and a random wind, and merges the players'
 * region centres into groups. drawWind passes each pair of minimum and maximum keys through
 * orderedRange before drawing. clusterPoints runs a union-find over every pair of points, then
 * averages the points of each set.
 */
#include "server/simulation/WeatherRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Mossgrid::Server {

// The high bound is raised to the low one, so hi >= lo even when both keys are below the floor.
// For example, orderedRange(5, 2, 0) gives [2, 5], and orderedRange(-3, -1, 0) gives [0, 0].
DrawRange orderedRange(double a, double b, double floor) {
    const double lo = std::max(floor, std::min(a, b));
    return {lo, std::max(std::max(a, b), lo)};
}

Wind drawWind(RandomEngine& random, const ServerConfig::WeatherSection& weather) {
    Wind wind;
    // The three draws share one engine, so reordering them changes which random value each field
    // receives.
    wind.direction = 2.0 * std::numbers::pi * drawUnit(random);
    // A speed key that is not a number would carry every cloud off to
    // infinity and make the saved weather unreadable: it counts as 0.
    const auto finiteSpeed = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const DrawRange speed =
        orderedRange(finiteSpeed(weather.minimumWindSpeed), finiteSpeed(weather.maximumWindSpeed), 0.0);
    wind.speed = drawUniformReal(random, speed.lo, speed.hi);
    // The floor of 1 means a wind lasts at least a second. With both keys at 0, the range becomes
    // [1, 1].
    const DrawRange seconds =
        orderedRange(weather.minimumWindChangeSeconds, weather.maximumWindChangeSeconds, 1.0);
    wind.secondsRemaining = drawUniformReal(random, seconds.lo, seconds.hi);
    return wind;
}

std::vector<Gl::Point> clusterPoints(const std::vector<Gl::Point>& points, std::int32_t range) {
    const std::size_t n = points.size();
    if (n == 0) {
        return {};
    }
    // Each point starts as its own set. find halves the path as it walks to the root, which keeps
    // later lookups short.
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = i;
    }
    const auto find = [&parent](std::size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };

    // A range below 1 is raised to 1. Close points chain together: with range 2, points at x = 0,
    // 2 and 4 form one group even though 0 and 4 are 4 apart.
    const double r = std::max(1, range);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const float dx = points[i].x - points[j].x;
            const float dz = points[i].z - points[j].z;
            if (std::hypot(static_cast<double>(dx), static_cast<double>(dz)) <= r) {
                const std::size_t ri = find(i);
                const std::size_t rj = find(j);
                if (ri != rj) {
                    parent[rj] = ri;
                }
            }
        }
    }

    struct Sum {
        double x = 0.0;
        double z = 0.0;
        std::size_t count = 0;
    };
    // Sums are indexed by root, so only root slots collect a count. Walking them in index order
    // yields the group means ordered by root index.
    std::vector<Sum> sums(n);
    for (std::size_t k = 0; k < n; ++k) {
        Sum& sum = sums[find(k)];
        sum.x += points[k].x;
        sum.z += points[k].z;
        ++sum.count;
    }
    std::vector<Gl::Point> clusters;
    for (const Sum& sum : sums) {
        if (sum.count > 0) {
            const double count = static_cast<double>(sum.count);
            clusters.push_back({static_cast<float>(sum.x / count), 0.0f, static_cast<float>(sum.z / count)});
        }
    }
    return clusters;
}

} // namespace Mossgrid::Server
