#pragma once

#include "core/BlockData.h"
#include "core/Box.h"
#include "core/Grid.h"
#include "core/GridConfig.h"
#include "core/GridItemPos.h"
#include "core/IntPos.h"
#include "core/Player.h"
#include "core/WorldListener.h"
#include "core/WorldObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Mossgrid {

// The world model: the grid of blocks, the world's limits and bounds, the
// dynamic objects it owns and the player it remembers. It has no lock of its
// own; every caller holds the owner's world mutex (GuardedWorld).
class World {
public:
    // Prints "world limits: [minX, minY, minZ][maxX, maxY, maxZ]" on standard
    // error. Throws std::invalid_argument for an invalid configuration, a
    // bottom that is not a multiple of the item height, or a top beyond 32 bits.
    World(const GridConfig& config, std::int32_t bottomY);
    // Deletes the objects, then the grid items; tells no listener.
    ~World();

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Stores the block's word at its position, creating the grid item on
    // demand, keeps the counters and hidden flags and tells the listener.
    // A position outside the limits is ignored.
    void setBlock(BlockData b);
    void putBlock(const BlockData& b);

    // The block at p; the empty block at p when its grid item does not exist
    // or p lies outside the limits. Creates nothing.
    BlockData getBlock(const BlockPos& p) const;

    // Replaces a grid item's words as a whole. Throws std::invalid_argument
    // ("Grid item block count does not match configured volume") when the
    // count differs from the item volume; a position outside the grid is
    // ignored.
    void setGridItem(const GridItemPos& pos, const std::vector<PackedBlock>& words);

    // Takes ownership of a DynamicObject (a Player also becomes the
    // remembered player). Null, an object already held and an object that is
    // not a DynamicObject are not stored; the caller keeps the latter.
    void addObject(WorldObject* object);
    // Gives the object back to the caller without deleting it; the remembered
    // player falls back to the first player left. Harmless for objects the
    // world does not hold (the pointer is never dereferenced).
    void removeObject(WorldObject* object);
    // Calls f for every object in insertion order; an empty f throws
    // std::bad_function_call. f must not remove the object it is given.
    void forEachObject(const std::function<void(DynamicObject*)>& f);
    std::size_t objectCount() const { return m_objects.size(); }
    // The last object in insertion order with that id; null when none has it.
    DynamicObject* lastObjectWithId(std::uint32_t id) const;

    // Deletes every grid item (objects stay) and tells the listener.
    void clear();

    const Grid& getGrid() const { return m_grid; }
    const GridConfig& getGridConfig() const { return m_grid.config(); }
    const GridItem* getGridItem(const GridItemPos& pos) const { return m_grid.get(pos); }
    std::int32_t getYOffset() const { return m_yOffset; }
    // Integer block limits: min inclusive, max exclusive.
    const BlockPos& getMinLimits() const { return m_minLimits; }
    const BlockPos& getMaxLimits() const { return m_maxLimits; }
    // The world's extent for point tests (half-open, Gl::Point::isInside).
    const Gl::Box& getBounds() const { return m_bounds; }
    Player* getPlayer() const { return m_player; }
    WorldListener* getListener() const { return m_listener; }
    void setListener(WorldListener* listener) { m_listener = listener; }

    // Inside the integer limits, i.e. the position has a cell in the grid.
    bool containsBlock(const BlockPos& p) const;
    // Grid item and cell index of a block position inside the limits.
    GridItemPos gridItemPosOf(const BlockPos& p) const { return m_grid.config().gridItemPosOf(p, m_yOffset); }
    std::int32_t cellIndexOf(const BlockPos& p) const { return m_grid.config().cellIndexOf(p, m_yOffset); }
    BlockPos blockPosOf(const GridItemPos& item, std::int32_t cellIndex) const {
        return m_grid.config().blockPosOf(item, cellIndex, m_yOffset);
    }

private:
    // Grid item and cell index of a position inside the limits, as
    // gridItemPosOf and cellIndexOf give them, with one unsigned division per
    // axis: block lookups are the inner loop of the material simulation.
    std::size_t locate(const BlockPos& p, GridItemPos& item) const;
    void updateHiddenAround(const GridItemPos& p);
    void updateHidden(const GridItemPos& q);

    WorldListener* m_listener = nullptr;
    std::vector<std::unique_ptr<DynamicObject>> m_objects;
    Grid m_grid;
    std::int32_t m_yOffset = 0;
    BlockPos m_minLimits;
    BlockPos m_maxLimits;
    Gl::Box m_bounds;
    Player* m_player = nullptr;
    // Stamps of changed grid items; never reset, a clear included.
    std::uint64_t m_changeCount = 0;
};

} // namespace Mossgrid
