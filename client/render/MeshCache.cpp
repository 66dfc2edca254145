#include "client/render/MeshCache.h"

#include "core/GridItem.h"
#include "core/World.h"

#include <type_traits>

namespace Mossgrid::Client {

// Frames hold spans into the meshes' vectors while the entry table grows;
// entries must move (keeping the vectors' storage), never copy.
static_assert(std::is_nothrow_move_constructible_v<GridItemMesh>);

MeshCache::MeshCache(const WorldCatalog& catalog) : m_mesher(catalog) {}

void MeshCache::bind(const World& world) {
    if (m_world == &world && m_config == world.getGridConfig() && m_yOffset == world.getYOffset()) {
        return;
    }
    m_entries.clear();
    ++m_storageGeneration;
    m_world = &world;
    m_config = world.getGridConfig();
    m_yOffset = world.getYOffset();
    m_slotEntry.assign(m_config.slotCount(), 0);
}

const GridItemMesh& MeshCache::get(const World& world, const GridItemPos& pos, std::uint64_t frameCounter) {
    bind(world);
    if (!m_config.contains(pos)) {
        return m_none;
    }
    const std::size_t slot = m_config.slotIndex(pos);
    std::uint32_t& entry = m_slotEntry[slot];
    if (entry == 0 || entry == hiddenMark) {
        m_entries.push_back(Entry{slot, m_mesher.build(world, pos), false});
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
    if (entry == hiddenMark) {
        return nullptr;
    }
    if (entry != 0 && m_entries[entry - 1].seenVisible) {
        GridItemMesh& mesh = m_entries[entry - 1].mesh;
        mesh.lastUsedFrame = frameCounter;
        return &mesh;
    }
    if (item.isHidden()) {
        if (entry == 0) {
            entry = hiddenMark;
        }
        return nullptr;
    }
    const GridItemMesh& mesh = get(world, pos, frameCounter);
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
    ++m_storageGeneration;
    m_slotEntry[m_entries[entryIndex].slot] = 0;
    if (entryIndex + 1 != m_entries.size()) {
        m_entries[entryIndex] = std::move(m_entries.back());
        m_slotEntry[m_entries[entryIndex].slot] = static_cast<std::uint32_t>(entryIndex + 1);
    }
    m_entries.pop_back();
}

void MeshCache::prune(std::uint64_t frameCounter) {
    if (frameCounter % pruneInterval != 0) {
        return;
    }
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].mesh.lastUsedFrame + pruneInterval < frameCounter) {
            erase(i);
        }
    }
}

void MeshCache::invalidateAround(const World& world, const GridItemPos& pos) {
    if (!m_world) {
        return;
    }
    if (m_world != &world) {
        clear();
        return;
    }
    // Far outside the grid nothing is cached, and pos + 1 could overflow.
    const auto near = [](std::int32_t v, std::int32_t extent) { return v >= -1 && v <= extent; };
    if (!near(pos.x, m_config.gridWidth) || !near(pos.y, m_config.gridHeight) ||
        !near(pos.z, m_config.gridWidth)) {
        return;
    }
    for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) {
            for (int c = -1; c <= 1; ++c) {
                const GridItemPos p(pos.x + a, pos.y + b, pos.z + c);
                if (!m_config.contains(p)) {
                    continue;
                }
                std::uint32_t& entry = m_slotEntry[m_config.slotIndex(p)];
                if (entry == hiddenMark) {
                    entry = 0;
                } else if (entry != 0) {
                    erase(entry - 1);
                }
            }
        }
    }
}

void MeshCache::invalidateAroundBlock(const World& world, const BlockPos& p) {
    if (world.containsBlock(p)) {
        invalidateAround(world, world.gridItemPosOf(p));
    }
}

std::size_t MeshCache::instanceBytes() const {
    std::size_t bytes = 0;
    for (const Entry& e : m_entries) {
        bytes += (e.mesh.opaque.capacity() + e.mesh.translucent.capacity()) * sizeof(VoxelInstance);
    }
    return bytes;
}

void MeshCache::clear() {
    m_entries.clear();
    ++m_storageGeneration;
    m_world = nullptr;
    m_slotEntry.clear();
    m_slotEntry.shrink_to_fit();
}

} // namespace Mossgrid::Client
