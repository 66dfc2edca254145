/*
 * Keeps the block grid of a bounded world and the dynamic objects in it. A block position is
 * checked against integer limits centred on x and z, then split by locate into a grid item and a
 * cell index. Blocks are written one at a time through putBlock or a whole item at a time through
 * setGridItem. Both paths keep each item's empty and non-opaque counters, stamp the item from a
 * running change count, and recompute the hidden flags of the item and its six face neighbours
 * before telling the listener. Objects are owned through unique pointers in insertion order, and
 * the remembered player follows additions and removals.
 */
#include "core/World.h"

#include "core/Player.h"
#include "core/WorldCatalog.h"
#include "core/WorldListener.h"
#include "core/WorldObject.h"

#include <array>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace Mossgrid {

namespace {

// Opacity by type id as the grid-item counters see it: empty is never
// opaque, an id the catalog does not know always is.
bool countsAsOpaque(std::uint8_t typeId) {
    // Filled once, on the first call, from the process-wide catalog, so every later call is a
    // single array read; the table covers all 256 byte values, so any typeId indexes it.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        const WorldCatalog& catalog = WorldCatalog::instance();
        for (int id = 0; id < 256; ++id) {
            const WorldClass* c = catalog.find(static_cast<BlockType>(id));
            t[static_cast<std::size_t>(id)] = id != 0 && (c == nullptr || c->opaque);
        }
        return t;
    }();
    return table[typeId];
}

// The six face neighbours, one step along each axis; the hidden flags look only at these.
const std::array<GridItemPos, 6> neighbourOffsets{
    GridItemPos{-1, 0, 0}, GridItemPos{1, 0, 0},  GridItemPos{0, -1, 0},
    GridItemPos{0, 1, 0},  GridItemPos{0, 0, -1}, GridItemPos{0, 0, 1},
};

GridItemPos offset(const GridItemPos& p, const GridItemPos& d) {
    return GridItemPos(p.x + d.x, p.y + d.y, p.z + d.z);
}

// Runs in the member initialiser list, so an invalid configuration throws before the grid is built
// from it.
const GridConfig& checkedConfig(const GridConfig& config, std::int32_t bottomY) {
    config.validate();
    // Negative multiples pass: -64 % 32 is 0 in C++, while -48 % 32 is -16 and is refused.
    if (bottomY % config.itemHeight != 0) {
        throw std::invalid_argument("World bottom must be a multiple of the grid item height " +
                                    std::to_string(config.itemHeight) + ": " + std::to_string(bottomY));
    }
    // The sum is taken in 64 bits, so a top past the int32 maximum is detected instead of
    // wrapping.
    if (std::int64_t{bottomY} + config.worldHeight() > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument("World top does not fit in 32 bits: bottom " + std::to_string(bottomY) +
                                    " plus height " + std::to_string(config.worldHeight()));
    }
    return config;
}

} // namespace

World::World(const GridConfig& config, std::int32_t bottomY) : m_grid(checkedConfig(config, bottomY)) {
    const std::int32_t w = config.worldWidth();
    const std::int32_t h = config.worldHeight();
    // Half the width lies below zero: a width of 65 gives half 32 and x, z limits from -32
    // inclusive to 33 exclusive.
    const std::int32_t half = w / 2;
    // The check in checkedConfig makes the remainder zero, so this equals bottomY.
    m_yOffset = bottomY - bottomY % config.itemHeight;
    m_minLimits = BlockPos(-half, m_yOffset, -half);
    m_maxLimits = BlockPos(w - half, bottomY + h, w - half);
    // This is bottomY + h / 2, with the doubling done in 64 bits; a bottom of -64 and a height of
    // 256 give a centre height of 64.
    m_bounds.center = Gl::Point{0.0f, static_cast<float>(2 * std::int64_t{bottomY} + h) * 0.5f, 0.0f};
    m_bounds.size = Gl::Vector{static_cast<float>(w), static_cast<float>(h), static_cast<float>(w)};

    std::cerr << "world limits: " << m_minLimits << m_maxLimits << std::endl;
}

World::~World() {
    m_objects.clear();
    m_grid.clear();
}

bool World::containsBlock(const BlockPos& p) const {
    return p.x >= m_minLimits.x && p.x < m_maxLimits.x && p.y >= m_minLimits.y && p.y < m_maxLimits.y &&
           p.z >= m_minLimits.z && p.z < m_maxLimits.z;
}

// Precondition: p lies inside the limits. Outside them, the casts wrap to large unsigned values
// and give no real item or cell, which is why callers test containsBlock first.
std::size_t World::locate(const BlockPos& p, GridItemPos& item) const {
    const GridConfig& c = m_grid.config();
    // Offsets from the lower limits: inside the limits they lie in [0, size).
    const auto ux = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.x) - m_minLimits.x);
    const auto uy = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.y) - m_yOffset);
    const auto uz = static_cast<std::uint32_t>(static_cast<std::int64_t>(p.z) - m_minLimits.z);
    const auto size = static_cast<std::uint32_t>(c.itemSize);
    const auto height = static_cast<std::uint32_t>(c.itemHeight);
    const std::uint32_t ix = ux / size, iy = uy / height, iz = uz / size;
    item = GridItemPos(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy), static_cast<std::int32_t>(iz));
    const std::uint32_t lx = ux - ix * size, ly = uy - iy * height, lz = uz - iz * size;
    // Cells run z fastest, then x, then y. With item size 16, item height 32 and offsets (35, 40,
    // 5), the item is (2, 1, 0), the local cell is (3, 8, 5), and the index is 5 + 16 * (3 + 16 *
    // 8) = 2101.
    return static_cast<std::size_t>(lz) + static_cast<std::size_t>(size) * (lx + static_cast<std::size_t>(size) * ly);
}

void World::setBlock(BlockData b) {
    putBlock(b);
}

void World::putBlock(const BlockData& b) {
    if (!containsBlock(b.position)) {
        return;
    }
    GridItemPos pos;
    const std::size_t index = locate(b.position, pos);
    // Read before getOrCreate, since afterwards the item always exists.
    const bool existed = m_grid.get(pos) != nullptr;
    GridItem& item = m_grid.getOrCreate(pos);
    // Taken before the write, so the test below can see whether the item gained or lost its only
    // non-opaque cells.
    const bool wasClosed = item.nonOpaqueCount == 0;
    PackedBlock& cell = item.blocks[index];
    const std::uint8_t oldType = Packed::typeId(cell);
    const std::uint8_t newType = Packed::typeId(b.word);
    cell = b.word;
    // Every write that lands stamps the item with a fresh count, even when the word is unchanged.
    item.stamp = ++m_changeCount;

    // The empty counter moves only when the cell switches between empty and non-empty; replacing
    // one non-empty type with another leaves it alone.
    if ((oldType == 0) != (newType == 0)) {
        item.emptyCount += newType == 0 ? 1 : -1;
    }
    const bool oldOpaque = countsAsOpaque(oldType);
    const bool newOpaque = countsAsOpaque(newType);
    // The non-opaque counter moves only on a change of opacity: rock to water adds one, while
    // water to empty changes nothing.
    if (oldOpaque != newOpaque) {
        item.nonOpaqueCount += newOpaque ? -1 : 1;
    }

    // The hidden flags depend only on which grid items exist and which of
    // them have no non-opaque cell: unless that changed, they stay.
    if (!existed || wasClosed != (item.nonOpaqueCount == 0)) {
        updateHiddenAround(pos);
    }
    // The listener hears of every write inside the limits, changed or not.
    if (m_listener) {
        m_listener->gridItemChanged(pos);
    }
}

BlockData World::getBlock(const BlockPos& p) const {
    if (containsBlock(p)) {
        GridItemPos pos;
        const std::size_t index = locate(p, pos);
        if (const GridItem* item = m_grid.get(pos)) {
            return BlockData::fromWord(item->blocks[index], p);
        }
    }
    // Outside the limits, or in an item that does not exist, the word is 0, the empty block.
    return BlockData::fromWord(0, p);
}

void World::setGridItem(const GridItemPos& pos, const std::vector<PackedBlock>& words) {
    const GridConfig& config = m_grid.config();
    // The size check comes first, so a wrong count throws even for a position outside the grid.
    if (words.size() != static_cast<std::size_t>(config.itemVolume())) {
        throw std::invalid_argument("Grid item block count does not match configured volume");
    }
    if (!config.contains(pos)) {
        return;
    }
    GridItem& item = m_grid.getOrCreate(pos);
    item.blocks = words;
    item.stamp = ++m_changeCount;
    item.emptyCount = 0;
    item.nonOpaqueCount = 0;
    // The counters are rebuilt from scratch over every cell; a cell of an unregistered type counts
    // as opaque.
    for (PackedBlock w : item.blocks) {
        const std::uint8_t t = Packed::typeId(w);
        item.emptyCount += t == 0 ? 1 : 0;
        item.nonOpaqueCount += countsAsOpaque(t) ? 0 : 1;
    }
    // Every flag is cleared here, and updateHiddenAround sets the hidden bit again where it
    // applies.
    item.flags = 0;

    // Unlike putBlock, this always recomputes, since a whole-item write can change both existence
    // and the closed state.
    updateHiddenAround(pos);
    if (m_listener) {
        m_listener->gridItemChanged(pos);
    }
}

// Both this item's flag and its neighbours' flags depend on this item: each neighbour checks
// whether this item exists and is closed. Positions outside the grid are skipped, and updateHidden
// ignores items that do not exist.
void World::updateHiddenAround(const GridItemPos& p) {
    const GridConfig& config = m_grid.config();
    for (const GridItemPos& d : neighbourOffsets) {
        const GridItemPos n = offset(p, d);
        if (config.contains(n)) {
            updateHidden(n);
        }
    }
    updateHidden(p);
}

// An item is hidden when every face neighbour inside the grid exists and has no non-opaque cell.
// An item at a grid corner has only three such neighbours, and those three alone decide.
void World::updateHidden(const GridItemPos& q) {
    GridItem* item = m_grid.get(q);
    if (!item) {
        return;
    }
    // Neighbours outside the grid count as closed.
    bool hidden = true;
    for (const GridItemPos& d : neighbourOffsets) {
        const GridItemPos n = offset(q, d);
        if (!m_grid.config().contains(n)) {
            continue;
        }
        const GridItem* neighbour = m_grid.get(n);
        // A missing neighbour makes the item visible, just as one with a non-opaque cell does.
        if (!neighbour || neighbour->nonOpaqueCount != 0) {
            hidden = false;
            break;
        }
    }
    if (hidden) {
        item->flags |= GridItem::hiddenFlag;
    } else {
        item->flags &= static_cast<std::uint8_t>(~GridItem::hiddenFlag);
    }
}

void World::addObject(WorldObject* object) {
    if (!object) {
        return;
    }
    // A plain WorldObject stops here and stays with the caller.
    auto* dynamic = dynamic_cast<DynamicObject*>(object);
    if (!dynamic) {
        return;
    }
    for (const auto& held : m_objects) {
        // Holding it twice would delete it twice.
        if (held.get() == dynamic) {
            return;
        }
    }
    m_objects.emplace_back(dynamic);
    // The most recently added player becomes the remembered one.
    if (auto* player = dynamic_cast<Player*>(dynamic)) {
        m_player = player;
    }
}

void World::removeObject(WorldObject* object) {
    if (!object) {
        return;
    }
    // Compare by address only: the caller may already have deleted an object
    // that is no longer here.
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (static_cast<WorldObject*>(it->get()) == object) {
            (void)it->release();
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    // The fallback is the first remaining player in insertion order, or null when none is left.
    if (m_player && static_cast<WorldObject*>(m_player) == object) {
        m_player = nullptr;
        for (const auto& held : m_objects) {
            if (auto* player = dynamic_cast<Player*>(held.get())) {
                m_player = player;
                break;
            }
        }
    }
}

void World::forEachObject(const std::function<void(DynamicObject*)>& f) {
    if (!f) {
        throw std::bad_function_call();
    }
    // By index: the callable may add objects.
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        f(m_objects[i].get());
    }
}

DynamicObject* World::lastObjectWithId(std::uint32_t id) const {
    // Searching from the back returns the most recent of several objects that share an id.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        if ((*it)->id == id) {
            return it->get();
        }
    }
    return nullptr;
}

// Only the grid items go. The objects, the remembered player and the change count stay, so stamps
// keep increasing across a clear.
void World::clear() {
    m_grid.clear();
    if (m_listener) {
        m_listener->worldCleared();
    }
}

} // namespace Mossgrid
