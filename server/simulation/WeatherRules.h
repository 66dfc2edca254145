#pragma once

// The parts of the server's weather that need nothing but the configuration
// and the weather generator: the wind choice, the bounds made safe from
// configuration keys that may be swapped or too small, and the grouping of
// the players' region centres.

#include "core/Box.h"
#include "server/config/ServerConfig.h"
#include "server/simulation/RandomDraws.h"

#include <cstdint>
#include <vector>

namespace Mossgrid::Server {

// A draw range [lo, hi] from a pair of minimum and maximum keys in either
// order, raised to `floor`.
struct DrawRange {
    double lo = 0.0;
    double hi = 0.0;
};

DrawRange orderedRange(double a, double b, double floor);

struct Wind {
    double direction = 0.0; // radians
    double speed = 0.0;     // blocks per second
    double secondsRemaining = 0.0;

    friend bool operator==(const Wind&, const Wind&) = default;
};

// Draws a direction in [0, 2 pi), a speed and a duration, in this order.
Wind drawWind(RandomEngine& random, const ServerConfig::WeatherSection& weather);

// Groups points (only x and z count) whose horizontal distance is at most
// `range` (at least 1), chains of close points included: a union-find over
// the pairs in index order, each later set joined under the earlier one's
// root. One mean point per group, ordered by root index; y is 0.
std::vector<Gl::Point> clusterPoints(const std::vector<Gl::Point>& points, std::int32_t range);

} // namespace Mossgrid::Server
