#pragma once

#include "core/BlockData.h"
#include "core/Box.h"
#include "core/IntPos.h"
#include "core/World.h"

namespace Mossgrid::Client {

// What the player aims at: the first non-empty block along the view ray and
// the empty cell in front of it, where a placed block goes.
struct RaycastResult {
    bool hit = false;
    BlockPos hitBlock;
    // The last empty cell inside the world before the hit; the hit block
    // itself when the ray met none (eye inside a block, or entering the world
    // straight into one).
    BlockPos placeBlock;
    // placeBlock - hitBlock: one axis for a face, two or three when the ray
    // crossed an edge or corner between samples, zero when no empty cell came first.
    BlockPos normal;
    BlockData block;

    friend bool operator==(const RaycastResult&, const RaycastResult&) = default;
};

// How far the player reaches and how finely the ray is sampled, in blocks.
inline constexpr float buildReach = 18.0f;
inline constexpr float buildRayStep = 0.05f;

// Samples the ray origin + t * unit(direction) for t = 0, step, 2 step, ...
// up to maxDistance. Each sample's cell is the point rounded to the nearest
// integer, halves away from zero (block centres lie on integer coordinates);
// cells outside the world's bounds box are skipped. A step or distance that is
// not positive, and a non-finite or zero-length ray, give the empty result.
// The caller holds the world mutex.
RaycastResult raycastBlocks(const World& world, const Gl::Point& origin, const Gl::Vector& direction,
                            float maxDistance, float step);

} // namespace Mossgrid::Client
