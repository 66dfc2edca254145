#include "client/play/SpawnPosition.h"

#include "core/ObjectUpdater.h"
#include "core/World.h"
#include "core/WorldObject.h"

#include <algorithm>
#include <vector>

namespace Mossgrid::Client {

namespace {

constexpr float groundTolerance = 0.001f;

} // namespace

Gl::Point freeSpawnPosition(World& world, const MovingObject& object, Gl::Point configured) {
    const ObjectUpdater probe(&world, nullptr, true);
    std::vector<BlockData> hits;
    const float halfHeight = object.getSize().y * 0.5f;
    // Each round lifts the box's bottom onto a block top it met: the world's
    // height in blocks bounds the rounds.
    for (;;) {
        probe.findCollision(object.getBox(configured), hits);
        // Blocks whose tops the bottom touches are the ground it stands on.
        const float bottom = configured.y - halfHeight;
        float top = bottom;
        for (const BlockData& hit : hits) {
            top = std::max(top, static_cast<float>(hit.position.y) + 0.5f);
        }
        if (top <= bottom + groundTolerance) {
            return configured;
        }
        configured.y = top + halfHeight;
    }
}

} // namespace Mossgrid::Client
