#pragma once

#include "client/render/GridItemMesh.h"

#include "core/GridConfig.h"
#include "core/GridItemPos.h"
#include "core/IntPos.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Mossgrid {
class World;
class WorldCatalog;
struct GridItem;
} // namespace Mossgrid

namespace Mossgrid::Client {

// The meshes of recently drawn grid items, so that an unchanged grid item is
// not rebuilt every frame. Meshes are never updated in place: whoever
// changes blocks invalidates the grid items around them and the next look-up
// rebuilds. Main thread only, under the world mutex.
//
// Entries are found through a table indexed by grid slot and kept side by
// side, so a look-up costs the same however many meshes are cached and a
// frame reads them almost in order. A mesh object may move when the cache
// changes; the instance storage of its vectors stays where it is until the
// mesh is pruned, invalidated or cleared.
class MeshCache {
public:
    // A mesh not looked up for this many frames is dropped at the next
    // pruning, which happens on every frame counter that is a multiple of it.
    static constexpr std::uint64_t pruneInterval = 120;

    explicit MeshCache(const WorldCatalog& catalog);

    // The cached mesh of the grid item at `pos`, built on a miss; its
    // lastUsedFrame becomes `frameCounter`. Valid until the cache next
    // changes. A position outside the grid gives an empty mesh that is not
    // cached.
    const GridItemMesh& get(const World& world, const GridItemPos& pos, std::uint64_t frameCounter);

    // For the world pass: null when the world marks `item` (the grid item at
    // `pos`) hidden, else get(). The verdict is kept with the slot until the
    // slot or a face neighbour is invalidated (the hidden flag follows the
    // six face neighbours), so that a frame does not have to read every grid
    // item it walks over.
    const GridItemMesh* getVisible(const World& world, const GridItemPos& pos, const GridItem& item,
                                   std::uint64_t frameCounter);

    // The cached mesh at `pos` without building or marking it, null when none.
    const GridItemMesh* find(const GridItemPos& pos) const;

    // On frame counters that are multiples of pruneInterval: drops every mesh
    // whose lastUsedFrame + pruneInterval < frameCounter.
    void prune(std::uint64_t frameCounter);

    // A block's mesh reads the blocks at x-1..x+1, y-1..y+2, z-1..z+1: its
    // faces read the six neighbours, and water surfaces and corner heights
    // read up to two blocks above. So a change at y is read by the meshes of
    // the blocks at x-1..x+1, y-2..y+1, z-1..z+1.

    // Drops the meshes of every grid item that holds a block of that range
    // around block `p`, clipped to the grid, and the visibility verdicts of
    // the six face neighbours of p's grid item; nothing for a block outside
    // the world. Called for every changed block.
    void invalidateAroundBlock(const World& world, const BlockPos& p);
    // The same for every block of the grid item at `pos`: called for a grid
    // item replaced as a whole. A position outside the grid drops only what
    // its widened extent reaches inside.
    void invalidateAround(const World& world, const GridItemPos& pos);

    // Drops every mesh. Needed whenever another world takes the place of the
    // one drawn so far: the new world may reuse positions (and the address).
    void clear();

    // Advances whenever the instance storage of a cached mesh may have been
    // freed (a mesh dropped, the cache cleared or bound to another world).
    // While it stays, storage handed out earlier still holds the instances it
    // held then, so a batch made of the same runs as before is the same batch.
    std::uint64_t storageGeneration() const { return m_storageGeneration; }

    std::size_t size() const { return m_entries.size(); }
    // Bytes held by the cached instances.
    std::size_t instanceBytes() const;

private:
    struct Entry {
        std::size_t slot = 0;
        GridItemMesh mesh;
        bool seenVisible = false; // getVisible found the grid item not hidden
    };

    // Points the slot table at `world`, dropping everything built for another.
    void bind(const World& world);
    void erase(std::size_t entryIndex);
    // Drops the meshes that read a block of from..to (inclusive, per axis x,
    // y, z; counted from the world's low corner, so 0 is its first column
    // and row), clipped to the grid.
    void invalidateReaders(const World& world, const std::int64_t (&from)[3], const std::int64_t (&to)[3]);
    // Forgets the visibility verdicts of the six face neighbours of `pos`,
    // whose hidden flags a change in `pos` may have turned.
    void forgetVisibilityAround(const World& world, const GridItemPos& pos);

    GridItemMesher m_mesher;
    const World* m_world = nullptr;
    GridConfig m_config;
    std::int32_t m_yOffset = 0;
    // Per grid slot: entry index + 1; 0 when nothing is known; hiddenMark
    // when the grid item was hidden when last asked.
    static constexpr std::uint32_t hiddenMark = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_slotEntry;
    std::vector<Entry> m_entries;
    std::uint64_t m_storageGeneration = 0;
    GridItemMesh m_none; // handed out for positions outside the grid; stays empty
};

} // namespace Mossgrid::Client
