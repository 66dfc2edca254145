#pragma once

#include "core/BlockData.h"
#include "core/Box.h"
#include "server/simulation/RandomDraws.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Mossgrid {

class World;

// One call's worth of rain from a cloud.
struct RainRequest {
    std::int32_t radius = 0; // disc around the centre, in blocks
    double depositionsPerSecond = 0.0;
    std::uint8_t quantityPerDeposition = 0;
    std::uint64_t maximumDepositionsPerTick = 0;
    std::uint64_t waterAvailable = 0; // what the cloud can give
};

struct RainDepositionResult {
    std::uint64_t attempts = 0;
    std::uint64_t successful = 0;
    std::uint64_t deposited = 0;

    friend bool operator==(const RainDepositionResult&, const RainDepositionResult&) = default;
};

// Turns a raining cloud into water on the terrain: drops at random cells of
// a disc around a centre land on the highest block of their column, as
// moisture of a plant, more water in a water block, or a new water block on
// top of anything else. No lock: one thread uses it, under the world mutex.
class RainDeposition {
public:
    using BlockChangedCallback = std::function<void(const BlockData&)>;

    explicit RainDeposition(std::uint64_t seed) : m_random(seed) {}

    // Places the drops owed for dt seconds (fractions and drops held back by
    // the per-call maximum are owed to later calls). Every block written is
    // reported through onBlockChanged when it is set.
    RainDepositionResult deposit(World& world, const std::vector<Gl::Point>& centres,
                                 const RainRequest& request, double dt,
                                 const BlockChangedCallback& onBlockChanged);

    // Places one drop of `quantity` in column (x, z); returns the water placed.
    std::uint8_t depositDrop(World& world, std::int32_t x, std::int32_t z, std::uint8_t quantity,
                             const BlockChangedCallback& onBlockChanged);

    double carry() const { return m_carry; }

private:
    RandomEngine m_random;
    double m_carry = 0.0;
};

} // namespace Mossgrid
