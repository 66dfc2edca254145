/*
 * Builds what clients are told about the world: its grid layout, the grid items around each
 * player, and per-object movement updates. A player's view is centred on the grid item under their
 * feet and reaches visibleSnapshotRadius through the region iterator. forEachUnsentInView narrows
 * that region to existing, non-empty items missing from the caller's sent set. The initial view is
 * either sent at once as snapshots, or listed as positions whose blocks are fetched later in
 * ranges by createGridItemSnapshots or visitGridItems, which skip items that are gone. Every call
 * holds the world mutex throughout. Each one throws when no world is open, except
 * createObjectUpdates, which returns an empty list.
 */
#include "server/host/WorldHost.h"

#include "core/GridRegionIterator.h"
#include "core/Player.h"
#include "core/World.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace Mossgrid::Server {

namespace {

// The nearest integer, halves away from zero; clamped into 32 bits.
std::int32_t nearestInt(float v) {
    // Rounding is done in double so that float values far beyond 32 bits compare exactly with the
    // limits. For example, 2.5 gives 3, -2.5 gives -3, 1e10 clamps to the maximum, and NaN gives
    // 0.
    const double r = std::round(static_cast<double>(v));
    if (std::isnan(r)) {
        return 0;
    }
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

// The grid item holding the block at the bottom centre of the player's box.
GridItemTriple snapshotCenterOf(const World& world, const Player& player) {
    const Gl::Point& p = player.position;
    // Half the box height below the position: at y 10.9 with a height of 1.8, the feet are at
    // 10.0, which is block 10.
    const BlockPos feet(nearestInt(p.x), nearestInt(p.y - 0.5f * player.getSize().y), nearestInt(p.z));
    const GridItemPos item = world.gridItemPosOf(feet);
    return GridItemTriple{item.x, item.y, item.z};
}

} // namespace

// Copies the grid dimensions, y offset and limits as they stand, along with the protocol version.
Net::WorldInfo WorldHost::createWorldInfo() {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    const World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create worldInfo: world is not opened");
    }
    const GridConfig& grid = world->getGridConfig();
    Net::WorldInfo info;
    info.protocolVersion = Net::ProtocolVersion;
    info.gridWidth = grid.gridWidth;
    info.gridHeight = grid.gridHeight;
    info.itemSize = grid.itemSize;
    info.itemHeight = grid.itemHeight;
    info.yOffset = world->getYOffset();
    info.minX = world->getMinLimits().x;
    info.minY = world->getMinLimits().y;
    info.minZ = world->getMinLimits().z;
    info.maxX = world->getMaxLimits().x;
    info.maxY = world->getMaxLimits().y;
    info.maxZ = world->getMaxLimits().z;
    return info;
}

// Throws rather than guessing a centre when the world is closed or the player is not in it.
GridItemTriple WorldHost::playerSnapshotCenter(std::uint32_t playerId) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot find snapshot center: world is not opened");
    }
    const Player* player = findPlayer(*world, playerId);
    if (player == nullptr) {
        throw std::runtime_error("Cannot find snapshot center: player is not available");
    }
    return snapshotCenterOf(*world, *player);
}

namespace {

// The grid items in view around `centre` that exist, are not entirely empty
// and are not in `sent`, in the region iterator's order; `visit` gets each
// position with its item and its count of non-empty cells. The world mutex
// is held by the caller.
template <typename Visit>
void forEachUnsentInView(const World& world, const GridItemTriple& centre, std::int32_t radius,
                         const GridItemTripleSet& sent, Visit&& visit) {
    for (GridRegionIterator it(world.getGrid(), GridItemPos(centre.x, centre.y, centre.z), radius);
         !it.atEnd(); it.next()) {
        const GridItem* item = it.current();
        if (item == nullptr) {
            continue;
        }
        const GridItemPos& pos = it.position();
        const GridItemTriple triple{pos.x, pos.y, pos.z};
        if (sent.contains(triple)) {
            continue;
        }
        // The world keeps the count of empty cells: no scan of the cells under
        // the world mutex for every item in view whenever a player moves on.
        const std::int64_t nonEmpty = static_cast<std::int64_t>(item->blocks.size()) - item->emptyCount;
        // Items of empty blocks only are never sent.
        if (nonEmpty == 0) {
            continue;
        }
        // The non-empty count is passed on so callers can total blocks without scanning the cells
        // again.
        visit(triple, *item, nonEmpty);
    }
}

} // namespace

const Player& WorldHost::viewerOf(World& world, std::uint32_t playerId) {
    const Player* player = findPlayer(world, playerId);
    if (player == nullptr) {
        throw std::runtime_error("Cannot create initial snapshot: player is not available");
    }
    return *player;
}

// Writes one summary line to standard output and to the log at level 2.
void WorldHost::printInitialSnapshotLine(std::uint32_t playerId, const GridItemTriple& centre,
                                         std::size_t gridItems, std::int64_t blocks) {
    std::ostringstream text;
    text << "initial snapshot for player id=" << playerId << ", centerGrid=[" << centre.x << ", " << centre.y
         << ", " << centre.z << "], radius=" << config.network.visibleSnapshotRadius
         << ", gridItems=" << gridItems << ", blocks=" << blocks;
    std::cout << text.str() << "\n" << std::flush;
    logLine(2, text.str());
}

// Each snapshot copies the item's full block array while the world lock is held. Only initial
// calls print the summary line.
std::vector<Net::GridItemSnapshot>
WorldHost::createVisibleSnapshots(std::uint32_t playerId, const GridItemTripleSet& sent, bool initial) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create visible snapshot: world is not opened");
    }
    const GridItemTriple centre = snapshotCenterOf(*world, viewerOf(*world, playerId));

    std::vector<Net::GridItemSnapshot> snapshots;
    std::int64_t blockCount = 0;
    forEachUnsentInView(*world, centre, config.network.visibleSnapshotRadius, sent,
                        [&](const GridItemTriple& pos, const GridItem& item, std::int64_t nonEmpty) {
                            snapshots.push_back(Net::GridItemSnapshot{pos.x, pos.y, pos.z, item.blocks});
                            blockCount += nonEmpty;
                        });
    if (initial) {
        printInitialSnapshotLine(playerId, centre, snapshots.size(), blockCount);
    }
    return snapshots;
}

// An empty sent set means every non-empty item in view is included.
std::vector<Net::GridItemSnapshot> WorldHost::createInitialSnapshots(std::uint32_t playerId) {
    return createVisibleSnapshots(playerId, GridItemTripleSet{}, true);
}

// Lists only positions, with no block copies under the lock, but still prints the summary with the
// counts at listing time.
std::vector<GridItemTriple> WorldHost::createInitialSnapshotPositions(std::uint32_t playerId) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create visible snapshot: world is not opened");
    }
    const GridItemTriple centre = snapshotCenterOf(*world, viewerOf(*world, playerId));

    std::vector<GridItemTriple> positions;
    std::int64_t blockCount = 0;
    forEachUnsentInView(*world, centre, config.network.visibleSnapshotRadius, GridItemTripleSet{},
                        [&](const GridItemTriple& pos, const GridItem&, std::int64_t nonEmpty) {
                            positions.push_back(pos);
                            blockCount += nonEmpty;
                        });
    printInitialSnapshotLine(playerId, centre, positions.size(), blockCount);
    return positions;
}

// The range usually comes from a list such as createInitialSnapshotPositions's result. Items gone
// since then are skipped, so the result can be shorter than the range that was reserved.
std::vector<Net::GridItemSnapshot>
WorldHost::createGridItemSnapshots(std::vector<GridItemTriple>::const_iterator first,
                                   std::vector<GridItemTriple>::const_iterator last) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    const World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create visible snapshot: world is not opened");
    }
    std::vector<Net::GridItemSnapshot> snapshots;
    snapshots.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) {
        const GridItem* item = world->getGridItem(GridItemPos(first->x, first->y, first->z));
        if (item != nullptr) {
            snapshots.push_back(Net::GridItemSnapshot{first->x, first->y, first->z, item->blocks});
        }
    }
    return snapshots;
}

// Like createVisibleSnapshots but without block copies, counts or a log line.
std::vector<GridItemTriple> WorldHost::unsentPositionsInView(std::uint32_t playerId,
                                                             const GridItemTripleSet& sent) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create visible snapshot: world is not opened");
    }
    const GridItemTriple centre = snapshotCenterOf(*world, viewerOf(*world, playerId));
    std::vector<GridItemTriple> positions;
    forEachUnsentInView(
        *world, centre, config.network.visibleSnapshotRadius, sent,
        [&](const GridItemTriple& pos, const GridItem&, std::int64_t) { positions.push_back(pos); });
    return positions;
}

// visit runs with the world mutex held. Since std::mutex is not recursive, a visitor that calls
// back into a method taking it would block forever.
void WorldHost::visitGridItems(std::vector<GridItemTriple>::const_iterator first,
                               std::vector<GridItemTriple>::const_iterator last,
                               const GridItemVisitor& visit) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    const World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create visible snapshot: world is not opened");
    }
    for (; first != last; ++first) {
        if (const GridItem* item = world->getGridItem(GridItemPos(first->x, first->y, first->z))) {
            visit(*first, *item);
        }
    }
}

// The world lock is taken before survivalMutex, the same order applyInputCommand uses. Objects
// with no stored look keep the update's default yaw and pitch. The Flying flag is reported for
// players only.
std::vector<Net::ObjectUpdate> WorldHost::createObjectUpdates() {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> lock(survivalMutex);
    std::vector<Net::ObjectUpdate> updates;
    world->forEachObject([&](DynamicObject* object) {
        const auto* moving = dynamic_cast<const MovingObject*>(object);
        if (moving == nullptr) {
            return;
        }
        Net::ObjectUpdate update;
        update.objectId = moving->id;
        update.x = moving->position.x;
        update.y = moving->position.y;
        update.z = moving->position.z;
        update.speedX = moving->speed.x;
        update.speedY = moving->speed.y;
        update.speedZ = moving->speed.z;
        if (const auto look = lookAngles.find(moving->id); look != lookAngles.end()) {
            update.yaw = look->second.yaw;
            update.pitch = look->second.pitch;
        }
        if (moving->onSurface) {
            update.flags |= Net::ObjectUpdateFlags::OnSurface;
        }
        if (dynamic_cast<const Player*>(moving) != nullptr && moving->flying) {
            update.flags |= Net::ObjectUpdateFlags::Flying;
        }
        if (moving->inWater) {
            update.flags |= Net::ObjectUpdateFlags::InWater;
        }
        updates.push_back(update);
    });
    return updates;
}

} // namespace Mossgrid::Server
