/*
 * Refills a player's hydration pack from a water block found by marching a ray from the player's
 * eye. refill checks the pack and the request, calls findTarget for the first non-empty block on
 * the ray, moves whole water units from that block into the pack and writes the lowered block back
 * into the world. findTarget samples the ray every rayStep blocks, rounds each sample to a cell
 * and reads only cells whose corner lies inside the world bounds. Two distance helpers end the ray
 * where no later sample could still round into the world.
 */
#include "server/simulation/HydrationRefill.h"

#include "core/Player.h"
#include "core/World.h"
#include "server/simulation/SurvivalUpdater.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Mossgrid::Server {

namespace {

// A running float sum of 0.05 stops growing here: every later sample would
// repeat the last one.
constexpr double rayEnd = 1048576.0;

// Distance from `eye` to the farthest corner of the box.
double farthestCornerDistance(const Gl::Point& eye, const Gl::Box& box) {
    const Gl::Point lo = box.min();
    const Gl::Point hi = box.max();
    // Per axis, the farther of the box's two faces from the eye gives the corner's offset; the
    // length of the three offsets is the corner's distance.
    const auto far = [](double e, double a, double b) {
        return std::max(std::fabs(e - a), std::fabs(e - b));
    };
    const double dx = far(eye.x, lo.x, hi.x);
    const double dy = far(eye.y, lo.y, hi.y);
    const double dz = far(eye.z, lo.z, hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance from `eye` to the nearest point of the box; 0 inside it.
double nearestDistance(const Gl::Point& eye, const Gl::Box& box) {
    const Gl::Point lo = box.min();
    const Gl::Point hi = box.max();
    // Per axis, how far the eye lies below a or above b, and 0 when it lies between them, so an
    // eye inside the box gets 0 on every axis.
    const auto outside = [](double e, double a, double b) { return std::max({a - e, 0.0, e - b}); };
    const double dx = outside(eye.x, lo.x, hi.x);
    const double dy = outside(eye.y, lo.y, hi.y);
    const double dz = outside(eye.z, lo.z, hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

BlockData HydrationRefill::findTarget(const World& world, const Gl::Point& eye,
                                      const Gl::Vector& direction) const {
    // refill refuses zero and non-finite directions before calling this, so the length is positive
    // there.
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const float inverse = 1.0f / length;
    const Gl::Vector d{direction.x * inverse, direction.y * inverse, direction.z * inverse};
    const double distance = m_config.refillDistanceBlocks;
    // A negative distance allows no sample at all, not even the eye's own cell.
    if (distance < 0.0) {
        return {};
    }
    const Gl::Box& bounds = world.getBounds();
    // Samples are taken while m <= distance, but only where they can round to
    // a cell inside the world, so the ray costs no more than crossing it. A
    // sample's cell lies within half a cell's diagonal of it; the slack covers
    // that and the float error of the samples.
    const double farthest = farthestCornerDistance(eye, bounds);
    // An eye at an infinite or NaN coordinate gives a non-finite distance, from which no bound on
    // the samples could be drawn.
    if (!std::isfinite(farthest)) {
        return {};
    }
    const double eyeMagnitude = std::max({std::fabs(eye.x), std::fabs(eye.y), std::fabs(eye.z)});
    // The slack grows with the size of the coordinates because float samples lose precision there:
    // farthest 1000 and eye magnitude 500 give 1 + 1500 / 65536, about 1.023 blocks.
    const double slack = 1.0 + (farthest + eyeMagnitude) * 0x1p-16;
    // If even the world's nearest point lies beyond the reachable length plus slack, no sample can
    // round into the world, so the loop is never entered.
    if (nearestDistance(eye, bounds) - slack > std::min(distance, rayEnd)) {
        return {};
    }
    // Samples past the farthest corner plus slack can only round to cells outside the world, so
    // the loop stops there.
    const double farReach = farthest + slack;

    bool havePrevious = false;
    long previous[3] = {0, 0, 0};
    float m = 0.0f;
    for (;;) {
        const Gl::Point sample = eye + d * m;
        const long cell[3] = {std::lroundf(sample.x), std::lroundf(sample.y), std::lroundf(sample.z)};
        // Consecutive samples often round to the same cell; it is read once, on the first sample
        // that reaches it.
        const bool same = havePrevious && std::equal(cell, cell + 3, previous);
        if (!same) {
            const Gl::Point corner{static_cast<float>(cell[0]), static_cast<float>(cell[1]),
                                   static_cast<float>(cell[2])};
            if (corner.isInside(bounds)) {
                const BlockPos p(static_cast<std::int32_t>(cell[0]), static_cast<std::int32_t>(cell[1]),
                                 static_cast<std::int32_t>(cell[2]));
                const BlockData block = world.getBlock(p);
                if (!block.isEmpty()) {
                    // The block is rebuilt from its word at p, so the result carries the cell's
                    // position.
                    return BlockData::fromWord(block.word, p);
                }
            }
            std::copy(cell, cell + 3, previous);
            havePrevious = true;
        }
        const float next = m + rayStep;
        // Stops when the next sample would pass the refill distance (the negated test also stops
        // on a NaN distance), would pass farReach, or when adding rayStep no longer changes m in
        // float.
        if (!(static_cast<double>(next) <= distance) || static_cast<double>(next) > farReach || next == m) {
            break;
        }
        m = next;
    }
    return {};
}

RefillOutcome HydrationRefill::refill(Player& player, World& world, const Gl::Vector& direction) const {
    HydrationState& hydration = player.hydration;
    // The pack's enabled flag is taken from the configuration before any check is made.
    hydration.enabled = m_config.enabled;
    hydration.sanitize();

    RefillOutcome outcome;
    outcome.waterMl = hydration.waterMl;
    outcome.packCapacityMl = hydration.packCapacityMl;
    // Every refusal returns a copy of outcome holding the pack's state read above and the given
    // message, with success still false.
    const auto refuse = [&outcome](const char* message) {
        outcome.message = message;
        return outcome;
    };

    if (!m_config.enabled) {
        return refuse("Survival mode is disabled");
    }
    if (hydration.isIncapacitated()) {
        return refuse("Cannot refill while incapacitated");
    }
    // A block holds at most 255 units, so counting beyond that changes nothing
    // (and keeps a huge stored capacity from overflowing the count).
    const double missing =
        std::floor((hydration.packCapacityMl - hydration.waterMl + 1e-6) / millilitresPerWaterUnit);
    // Whole units still missing, at 25 ml per unit: capacity 1000 and water 940 give
    // floor(60.000001 / 25) = 2. The 1e-6 keeps an exact 50 ml that comes out as 49.9999 from
    // flooring to 1 unit.
    const std::int32_t missingUnits = static_cast<std::int32_t>(std::clamp(missing, 0.0, 255.0));
    if (missingUnits == 0) {
        return refuse("Hydration pack is already full");
    }
    const float squaredLength =
        direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // findTarget divides by the direction's length, so zero-length and non-finite directions are
    // refused here.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        squaredLength <= 1e-10f) {
        return refuse("Cannot determine refill target");
    }

    Gl::Point eye = player.position;
    // The ray starts half the player's height above its position.
    eye.y += player.getSize().y * 0.5f;
    const BlockData target = findTarget(world, eye, direction);
    // findTarget stops at the first non-empty block, so any other block in front of the water
    // refuses the refill.
    if (target.type() != BlockType::Water) {
        return refuse("Aim directly at water to refill");
    }
    const std::uint8_t quantity = target.quantity();
    if (quantity < m_config.minimumRefillSourceQuantity) {
        outcome.sourceQuantity = quantity;
        return refuse("Water is too shallow to refill");
    }

    // Never more units than the block holds or the pack misses: a block of quantity 40 with 2
    // units missing gives 2.
    const std::int32_t units = std::min<std::int32_t>(quantity, missingUnits);
    const double added = hydration.refill(units * millilitresPerWaterUnit);
    // The block loses what refill() reports as added, rounded to whole units, not the units
    // offered.
    const long taken = std::lround(added / millilitresPerWaterUnit);
    if (taken <= 0) {
        return refuse("Hydration pack is already full");
    }

    // The min keeps the subtraction from wrapping below 0 when the rounded take exceeds the
    // quantity.
    const auto left = static_cast<std::uint8_t>(quantity - std::min<long>(taken, quantity));
    BlockData changed = target;
    changed.setQuantity(left);
    if (left == 0) {
        // A drained source becomes an empty block at the same position rather than water of
        // quantity 0.
        changed.setType(BlockType::Empty);
    }
    world.setBlock(changed);

    outcome.success = true;
    outcome.addedMl = added;
    // Read again after refill() so the outcome shows the pack after the transfer.
    outcome.waterMl = hydration.waterMl;
    outcome.packCapacityMl = hydration.packCapacityMl;
    outcome.sourceQuantity = left;
    outcome.changedBlock = changed;
    outcome.message = "Refilled " + std::to_string(std::lround(added)) + " ml";
    return outcome;
}

} // namespace Mossgrid::Server
