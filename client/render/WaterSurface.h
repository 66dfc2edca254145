#pragma once

// The shape of water: thin layers that are left out, and the heights of a
// water block's top corners. Written against any source of block words so
// that meshing can read a grid item's neighbourhood directly; the source's
// `at(x, y, z)` gives the word at a position and the empty word outside the
// world (outside and empty never differ in these rules).

#include "core/BlockType.h"
#include "core/IntPos.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

namespace WaterRules {

inline bool isWater(PackedBlock w) {
    return Packed::type(w) == BlockType::Water;
}

// A thin layer (quantity below 64) on a full water block with no water above
// it. It is not drawn: the full block below shows its top instead.
template <class Blocks>
bool isWaterSurface(const Blocks& blocks, std::int64_t x, std::int64_t y, std::int64_t z) {
    const PackedBlock w = blocks.at(x, y, z);
    if (!isWater(w) || Packed::quantity(w) >= 64) {
        return false;
    }
    const PackedBlock below = blocks.at(x, y - 1, z);
    if (!isWater(below) || Packed::quantity(below) != 255) {
        return false;
    }
    return !isWater(blocks.at(x, y + 1, z));
}

// Water that is drawn as a block of its own (and so hides faces and shapes
// its neighbours' corners).
template <class Blocks>
bool isBodyWater(const Blocks& blocks, std::int64_t x, std::int64_t y, std::int64_t z) {
    return isWater(blocks.at(x, y, z)) && !isWaterSurface(blocks, x, y, z);
}

// Heights of the top corners (-x,-z), (+x,-z), (+x,+z), (-x,+z): the mean
// level of the water columns that meet at the corner, or a full block when
// water continues above one of them.
template <class Blocks>
std::array<float, 4> waterCornerHeights(const Blocks& blocks, std::int64_t x, std::int64_t y,
                                        std::int64_t z) {
    static constexpr std::array<std::array<int, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    std::array<float, 4> heights{};
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const int dx = corners[k][0];
        const int dz = corners[k][1];
        int count = 0;
        float sum = 0.0f;
        bool full = false;
        for (const int a : {0, dx}) {
            for (const int c : {0, dz}) {
                const PackedBlock w = blocks.at(x + a, y, z + c);
                if (isWater(w) && !isWaterSurface(blocks, x + a, y, z + c)) {
                    ++count;
                    sum += static_cast<float>(Packed::quantity(w)) * 0.88f / 255.0f + 0.12f;
                }
                if (!full && isBodyWater(blocks, x + a, y + 1, z + c)) {
                    full = true;
                }
            }
        }
        heights[k] = full ? 1.0f : sum / static_cast<float>(std::max(count, 1));
    }
    return heights;
}

} // namespace WaterRules

// The world as a block source: World::getBlock, empty beyond 32 bits.
class WorldBlocks {
public:
    explicit WorldBlocks(const World& world) : m_world(&world) {}
    PackedBlock at(std::int64_t x, std::int64_t y, std::int64_t z) const;

private:
    const World* m_world;
};

bool isWaterSurface(const World& world, const BlockPos& p);
std::array<float, 4> waterCornerHeights(const World& world, const BlockPos& p);

} // namespace Mossgrid::Client
