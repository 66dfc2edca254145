/*
 * Keeps one mesh per grid slot of the bound world. m_slotEntry maps each slot to an index + 1 into
 * m_entries, which stores entries densely and removes one by moving the last entry into the gap.
 * get and getVisible bind first, and binding drops everything when the world, its grid config or
 * its y offset has changed. Invalidation drops the meshes of grid items whose blocks read a
 * changed block and resets the face neighbours' visibility verdicts. Every removal advances the
 * storage generation.
 */
#include "client/render/MeshCache.h"

#include "core/GridItem.h"
#include "core/World.h"

#include <algorithm>
#include <type_traits>

namespace Mossgrid::Client {

// Frames hold spans into the meshes' vectors while the entry table grows;
// entries must move (keeping the vectors' storage), never copy.
static_assert(std::is_nothrow_move_constructible_v<GridItemMesh>);

namespace {

// How far the meshes that read a changed block reach from it, per axis (x,
// y, z): below and above. See invalidateAroundBlock.
constexpr std::int64_t readersBelow[3] = {1, 2, 1};
constexpr std::int64_t readersAbove[3] = {1, 1, 1};

// The first and last index of the items of `itemSize` blocks that hold a
// block of from - below .. to + above, clipped to blocks 0 .. extent - 1;
// false when nothing is left.
bool itemSpan(std::int64_t from, std::int64_t to, std::int64_t below, std::int64_t above, std::int64_t extent,
              std::int64_t itemSize, std::int32_t& first, std::int32_t& last) {
    // Widens by the readers' reach and clips to the world; e.g. a change at y 16 with below 2,
    // above 1 and items 16 blocks high gives 14..17, which is items 0 and 1.
    from = std::max<std::int64_t>(from - below, 0);
    to = std::min<std::int64_t>(to + above, extent - 1);
    if (from > to) {
        return false;
    }
    first = static_cast<std::int32_t>(from / itemSize);
    last = static_cast<std::int32_t>(to / itemSize);
    return true;
}

} // namespace

MeshCache::MeshCache(const WorldCatalog& catalog) : m_mesher(catalog) {}

void MeshCache::bind(const World& world) {
    // Slot indices depend on the config and the y offset, so only the same world with the same
    // layout keeps the table.
    if (m_world == &world && m_config == world.getGridConfig() && m_yOffset == world.getYOffset()) {
        return;
    }
    // Every mesh was built for the old layout, and dropping them frees their storage, hence the
    // new generation.
    m_entries.clear();
    ++m_storageGeneration;
    m_world = &world;
    m_config = world.getGridConfig();
    m_yOffset = world.getYOffset();
    // Every slot starts as unknown (0), and the table is sized so that any contained position
    // indexes it directly.
    m_slotEntry.assign(m_config.slotCount(), 0);
}

const GridItemMesh& MeshCache::get(const World& world, const GridItemPos& pos, std::uint64_t frameCounter) {
    bind(world);
    if (!m_config.contains(pos)) {
        return m_none;
    }
    const std::size_t slot = m_config.slotIndex(pos);
    std::uint32_t& entry = m_slotEntry[slot];
    // A hidden mark counts as a miss: get builds regardless of visibility and the new entry
    // replaces the mark.
    if (entry == 0 || entry == hiddenMark) {
        m_entries.push_back(Entry{slot, m_mesher.build(world, pos), false});
        // Stored as index + 1 so that 0 can mean no entry; the new entry is the last one.
        entry = static_cast<std::uint32_t>(m_entries.size());
    }
    GridItemMesh& mesh = m_entries[entry - 1].mesh;
    mesh.lastUsedFrame = frameCounter;
    return mesh;
}

const GridItemMesh* MeshCache::getVisible(const World& world, const GridItemPos& pos, const GridItem& item,
                                          std::uint64_t frameCounter) {
    bind(world);
    if (!m_config.contains(pos)) {
        return nullptr;
    }
    std::uint32_t& entry = m_slotEntry[m_config.slotIndex(pos)];
    // A slot marked hidden stays null without reading the item until invalidation resets it to 0.
    if (entry == hiddenMark) {
        return nullptr;
    }
    // Only a visible verdict is trusted; an entry built through get alone has seenVisible false
    // and is checked again.
    if (entry != 0 && m_entries[entry - 1].seenVisible) {
        GridItemMesh& mesh = m_entries[entry - 1].mesh;
        mesh.lastUsedFrame = frameCounter;
        return &mesh;
    }
    // A hidden item that already has a mesh keeps it but is not returned; only an empty slot
    // records the hidden mark.
    if (item.isHidden()) {
        if (entry == 0) {
            entry = hiddenMark;
        }
        return nullptr;
    }
    const GridItemMesh& mesh = get(world, pos, frameCounter);
    // get has just stored this slot's entry, built or found, so the index is valid.
    m_entries[m_slotEntry[m_config.slotIndex(pos)] - 1].seenVisible = true;
    return &mesh;
}

const GridItemMesh* MeshCache::find(const GridItemPos& pos) const {
    if (!m_world || !m_config.contains(pos)) {
        return nullptr;
    }
    const std::uint32_t entry = m_slotEntry[m_config.slotIndex(pos)];
    return entry == 0 || entry == hiddenMark ? nullptr : &m_entries[entry - 1].mesh;
}

void MeshCache::erase(std::size_t entryIndex) {
    // The removed mesh's instance storage is freed, so spans handed out earlier may no longer hold
    // their instances.
    ++m_storageGeneration;
    m_slotEntry[m_entries[entryIndex].slot] = 0;
    if (entryIndex + 1 != m_entries.size()) {
        // The last entry moves into the gap, its vectors keeping their storage, and its slot is
        // pointed at the new index + 1.
        m_entries[entryIndex] = std::move(m_entries.back());
        m_slotEntry[m_entries[entryIndex].slot] = static_cast<std::uint32_t>(entryIndex + 1);
    }
    m_entries.pop_back();
}

void MeshCache::prune(std::uint64_t frameCounter) {
    if (frameCounter % pruneInterval != 0) {
        return;
    }
    // Walks downward because erase moves the last entry into index i, and that entry has already
    // been checked.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        // With pruneInterval 120, at frame 240 a mesh last used at 119 is dropped (239 < 240) and
        // one last used at 120 stays.
        if (m_entries[i].mesh.lastUsedFrame + pruneInterval < frameCounter) {
            erase(i);
        }
    }
}

void MeshCache::invalidateReaders(const World& world, const std::int64_t (&from)[3],
                                  const std::int64_t (&to)[3]) {
    if (!m_world) {
        return;
    }
    // The slot table belongs to the bound world, so everything is dropped and the next look-up
    // binds afresh.
    if (m_world != &world) {
        clear();
        return;
    }
    const std::int64_t extent[3] = {m_config.worldWidth(), m_config.worldHeight(), m_config.worldWidth()};
    const std::int64_t itemSize[3] = {m_config.itemSize, m_config.itemHeight, m_config.itemSize};
    std::int32_t first[3] = {};
    std::int32_t last[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        if (!itemSpan(from[axis], to[axis], readersBelow[axis], readersAbove[axis], extent[axis],
                      itemSize[axis], first[axis], last[axis])) {
            return;
        }
    }
    for (std::int32_t x = first[0]; x <= last[0]; ++x) {
        for (std::int32_t y = first[1]; y <= last[1]; ++y) {
            for (std::int32_t z = first[2]; z <= last[2]; ++z) {
                // The slot is read anew each time because an erase in this loop may have moved
                // another entry and renumbered its slot.
                std::uint32_t& entry = m_slotEntry[m_config.slotIndex(GridItemPos(x, y, z))];
                if (entry == hiddenMark) {
                    // The hidden verdict may no longer hold, so the slot goes back to unknown and
                    // is asked again.
                    entry = 0;
                } else if (entry != 0) {
                    erase(entry - 1);
                }
            }
        }
    }
}

void MeshCache::forgetVisibilityAround(const World& world, const GridItemPos& pos) {
    if (m_world != &world) {
        return;
    }
    // Far outside the grid there is nothing to forget, and pos + 1 could overflow.
    const auto near = [](std::int32_t v, std::int32_t extent) { return v >= -1 && v <= extent; };
    // Positions one step outside the grid still have face neighbours inside it.
    if (!near(pos.x, m_config.gridWidth) || !near(pos.y, m_config.gridHeight) ||
        !near(pos.z, m_config.gridWidth)) {
        return;
    }
    const GridItemPos faceNeighbours[] = {{pos.x - 1, pos.y, pos.z}, {pos.x + 1, pos.y, pos.z},
                                          {pos.x, pos.y - 1, pos.z}, {pos.x, pos.y + 1, pos.z},
                                          {pos.x, pos.y, pos.z - 1}, {pos.x, pos.y, pos.z + 1}};
    for (const GridItemPos& p : faceNeighbours) {
        if (!m_config.contains(p)) {
            continue;
        }
        std::uint32_t& entry = m_slotEntry[m_config.slotIndex(p)];
        if (entry == hiddenMark) {
            entry = 0;
        } else if (entry != 0) {
            m_entries[entry - 1].seenVisible = false;
        }
    }
}

void MeshCache::invalidateAround(const World& world, const GridItemPos& pos) {
    const GridConfig& config = world.getGridConfig();
    // These are the item's first and last blocks per axis, counted from the low corner;
    // invalidateReaders then widens them by the readers' reach.
    const std::int64_t from[3] = {std::int64_t{pos.x} * config.itemSize,
                                  std::int64_t{pos.y} * config.itemHeight,
                                  std::int64_t{pos.z} * config.itemSize};
    const std::int64_t to[3] = {from[0] + config.itemSize - 1, from[1] + config.itemHeight - 1,
                                from[2] + config.itemSize - 1};
    invalidateReaders(world, from, to);
    forgetVisibilityAround(world, pos);
}

void MeshCache::invalidateAroundBlock(const World& world, const BlockPos& p) {
    if (!world.containsBlock(p)) {
        return;
    }
    // Adding half the width and subtracting the y offset gives coordinates counted from the
    // world's low corner, as invalidateReaders expects.
    const std::int64_t half = world.getGridConfig().halfWidth();
    const std::int64_t at[3] = {p.x + half, std::int64_t{p.y} - world.getYOffset(), p.z + half};
    invalidateReaders(world, at, at);
    forgetVisibilityAround(world, world.gridItemPosOf(p));
}

std::size_t MeshCache::instanceBytes() const {
    std::size_t bytes = 0;
    for (const Entry& e : m_entries) {
        // Counts capacity, the storage actually held, not only the instances in use.
        bytes += (e.mesh.opaque.capacity() + e.mesh.translucent.capacity()) * sizeof(VoxelInstance);
    }
    return bytes;
}

void MeshCache::clear() {
    m_entries.clear();
    ++m_storageGeneration;
    m_world = nullptr;
    // Also releases the table's memory; with m_world null, the next look-up binds and sizes it
    // again.
    m_slotEntry.clear();
    m_slotEntry.shrink_to_fit();
}

} // namespace Mossgrid::Client
