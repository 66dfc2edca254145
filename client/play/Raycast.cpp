#include "client/play/Raycast.h"

#include "client/play/VectorMath.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace Mossgrid::Client {

namespace {

// A cell as the rounded sample coordinates, kept in floats: a sample far
// outside the world never goes through an integer conversion.
Gl::Point cellOf(const Gl::Point& p) {
    return {std::round(p.x), std::round(p.y), std::round(p.z)};
}

BlockPos blockPosOf(const Gl::Point& cell) {
    return {static_cast<std::int32_t>(cell.x), static_cast<std::int32_t>(cell.y),
            static_cast<std::int32_t>(cell.z)};
}

} // namespace

RaycastResult raycastBlocks(const World& world, const Gl::Point& origin, const Gl::Vector& direction,
                            float maxDistance, float step) {
    RaycastResult result;
    if (!(step > 0.0f) || !(maxDistance > 0.0f) || !std::isfinite(step) || !std::isfinite(maxDistance) ||
        !isFinite(origin) || !isFinite(direction)) {
        return result;
    }
    const Gl::Vector d = normalizedOrZero(direction);
    if (d == Gl::Vector{}) {
        return result;
    }

    const Gl::Box& bounds = world.getBounds();
    std::optional<Gl::Point> previous;
    std::optional<BlockPos> lastEmpty;
    float t = 0.0f;
    while (true) {
        const Gl::Point cell = cellOf(origin + d * t);
        if (!previous || cell != *previous) {
            previous = cell;
            // Only a cell inside the bounds has integer coordinates in range.
            if (cell.isInside(bounds)) {
                const BlockPos pos = blockPosOf(cell);
                const BlockData block = world.getBlock(pos);
                if (!block.isEmpty()) {
                    result.hit = true;
                    result.hitBlock = pos;
                    result.placeBlock = lastEmpty.value_or(pos);
                    result.normal = BlockPos(result.placeBlock.x - pos.x, result.placeBlock.y - pos.y,
                                             result.placeBlock.z - pos.z);
                    result.block = block;
                    return result;
                }
                lastEmpty = pos;
            }
        }
        const float next = t + step;
        // A step too small to advance t would never end the ray.
        if (!(next > t) || next > maxDistance) {
            return result;
        }
        t = next;
    }
}

} // namespace Mossgrid::Client
