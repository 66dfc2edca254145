/*
 * Turns a rate of drops into water placed on the terrain. deposit converts the rate and elapsed
 * time into a whole number of drops and keeps the fractional remainder, plus anything cut off by
 * the per-call maximum, in m_carry for later calls. Each drop takes a random cell of a disc around
 * a randomly chosen centre and goes to depositDrop, which changes the highest block of that column
 * and reports the write. The engine is drawn in a fixed order per drop: disc offsets first, then
 * the centre index.
 */
#include "server/simulation/RainDeposition.h"

#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mossgrid {

namespace {

// Held in 64 bits so a rounded centre plus a disc offset can be range-checked before it is
// narrowed to a world coordinate.
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// A centre coordinate rounded half away from zero; far-off values are pinned
// to the 32-bit range, where no world reaches.
std::int64_t roundedCoordinate(float value) {
    const double r = std::round(static_cast<double>(value));
    // std::clamp returns a NaN unchanged, and converting NaN to an integer is undefined, so NaN
    // gets a value that deposit's 32-bit range test rejects.
    if (std::isnan(r)) {
        return int32Max + 1; // never a column of the world
    }
    // The clamp sits one step past each 32-bit end, so the conversion to int64 is defined even for
    // infinite or huge floats.
    return static_cast<std::int64_t>(
        std::clamp(r, static_cast<double>(int32Min) - 1.0, static_cast<double>(int32Max) + 1.0));
}

} // namespace

RainDepositionResult RainDeposition::deposit(World& world, const std::vector<Gl::Point>& centres,
                                             const RainRequest& request, double dt,
                                             const BlockChangedCallback& onBlockChanged) {
    RainDepositionResult result;
    // Any zero, non-positive or non-finite input returns an all-zero result without drawing random
    // numbers or changing m_carry; the negated comparisons also catch NaN.
    if (centres.empty() || !(request.depositionsPerSecond > 0.0) || request.quantityPerDeposition == 0 ||
        request.maximumDepositionsPerTick == 0 || request.waterAvailable == 0 || !(dt > 0.0) ||
        !std::isfinite(request.depositionsPerSecond) || !std::isfinite(dt)) {
        return result;
    }

    // Example: 2.5 drops per second, dt 0.5 and carry 0.3 give owed 1.55, count 1 and carry 0.55.
    // With a maximum of 1 and owed 3.2, count is 1 and carry becomes 2.2.
    const double owed = request.depositionsPerSecond * dt + m_carry;
    const double whole = std::floor(owed);
    // Compared as doubles: an owed count beyond 64 bits must not be converted.
    const std::uint64_t count = whole >= static_cast<double>(request.maximumDepositionsPerTick)
                                    ? request.maximumDepositionsPerTick
                                    : static_cast<std::uint64_t>(whole);
    m_carry = owed - static_cast<double>(count);
    if (count == 0) {
        return result;
    }

    // 64-bit: the radius may be as large as the world's width.
    const std::int64_t extent = std::int64_t{world.getMaxLimits().x} - world.getMinLimits().x;
    // A negative radius rains on the centre cell only, and the radius is capped at the world's x
    // extent.
    const std::int64_t r = std::min<std::int64_t>(std::max<std::int32_t>(0, request.radius), extent);

    // The loop stops once the cloud's water is used up, and the attempts it skips are not given
    // back to m_carry.
    for (std::uint64_t attempt = 0; attempt < count && result.deposited < request.waterAvailable; ++attempt) {
        std::int64_t dx = 0;
        std::int64_t dz = 0;
        if (r > 0) {
            // Rejection sampling draws square offsets until one lies in the disc. For r = 1 the
            // four corners are rejected (1 + 1 > 1), which leaves 5 cells.
            do {
                dx = drawUniformInteger(m_random, -r, r);
                dz = drawUniformInteger(m_random, -r, r);
            } while (dx * dx + dz * dz > r * r);
        }
        const auto index = static_cast<std::size_t>(
            drawUniformInteger(m_random, 0, static_cast<std::int64_t>(centres.size()) - 1));
        const std::int64_t x = roundedCoordinate(centres[index].x) + dx;
        const std::int64_t z = roundedCoordinate(centres[index].z) + dz;
        // The cast cannot truncate, because q is at most quantityPerDeposition, which is itself
        // 8-bit.
        const auto q = static_cast<std::uint8_t>(std::min<std::uint64_t>(
            request.quantityPerDeposition, request.waterAvailable - result.deposited));

        // Counted before the checks, so attempts includes drops that fall off the world or place
        // nothing.
        ++result.attempts;
        if (x < int32Min || x > int32Max || z < int32Min || z > int32Max) {
            continue; // far outside every world
        }
        const std::uint8_t placed =
            depositDrop(world, static_cast<std::int32_t>(x), static_cast<std::int32_t>(z), q, onBlockChanged);
        if (placed > 0) {
            ++result.successful;
            result.deposited += placed;
        }
    }
    return result;
}

std::uint8_t RainDeposition::depositDrop(World& world, std::int32_t x, std::int32_t z, std::uint8_t quantity,
                                         const BlockChangedCallback& onBlockChanged) {
    const BlockPos& lo = world.getMinLimits();
    const BlockPos& hi = world.getMaxLimits();
    if (x < lo.x || x >= hi.x || z < lo.z || z >= hi.z) {
        return 0;
    }
    BlockData top;
    bool found = false;
    // The scan runs in 64 bits so that hi.y - 1 and the loop's end test do not overflow at the
    // 32-bit limits.
    for (std::int64_t y = std::int64_t{hi.y} - 1; y >= lo.y; --y) {
        top = world.getBlock(BlockPos{x, static_cast<std::int32_t>(y), z});
        if (!top.isEmpty()) {
            found = true;
            break;
        }
    }
    // A column with no block at all receives nothing, and the drop is lost.
    if (!found) {
        return 0;
    }

    const auto write = [&](const BlockData& block) {
        world.setBlock(block);
        if (onBlockChanged) {
            onBlockChanged(block);
        }
    };

    const WorldClass* c = WorldCatalog::instance().find(top.type());
    if (c != nullptr && c->hasPlant()) {
        // Plant moisture is capped at 255. For example, moisture 250 with a 10-unit drop takes 5
        // and returns 5; the other 5 are not placed anywhere.
        const auto take = static_cast<std::uint8_t>(std::min<int>(quantity, 255 - top.moisture()));
        if (take == 0) {
            return 0;
        }
        top.setMoisture(static_cast<std::uint8_t>(top.moisture() + take));
        write(top);
        return take;
    }
    if (top.type() == BlockType::Water) {
        // Water quantity is capped at 255, and quantity and moisture are both set to the new fill.
        const int filled = std::min(top.quantity() + quantity, 255);
        const auto added = static_cast<std::uint8_t>(filled - top.quantity());
        if (added == 0) {
            return 0;
        }
        top.setQuantity(static_cast<std::uint8_t>(filled));
        top.setMoisture(static_cast<std::uint8_t>(filled));
        write(top);
        return added;
    }
    // Any other block gets a new water block directly above it, unless that cell is past the
    // 32-bit range or outside the world's bounds.
    const std::int64_t aboveY = std::int64_t{top.position.y} + 1;
    const Gl::Point above{static_cast<float>(x), static_cast<float>(aboveY), static_cast<float>(z)};
    if (aboveY > int32Max || !above.isInside(world.getBounds())) {
        return 0;
    }
    if (quantity == 0) {
        return 0;
    }
    BlockData drop(BlockPos{x, static_cast<std::int32_t>(aboveY), z}, BlockType::Water);
    drop.setQuantity(quantity);
    drop.setMoisture(quantity);
    write(drop);
    return quantity;
}

} // namespace Mossgrid
