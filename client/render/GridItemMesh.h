#pragma once

#include "client/render/BlockColor.h"
#include "client/render/VoxelInstance.h"

#include "core/BlockType.h"
#include "core/GridItemPos.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Mossgrid {
class World;
class WorldCatalog;
} // namespace Mossgrid

namespace Mossgrid::Client {

// The instances of one grid item's visible blocks.
struct GridItemMesh {
    std::vector<VoxelInstance> opaque;      // drawn first, depth-written (crops included)
    std::vector<VoxelInstance> translucent; // water, drawn blended after the opaque pass
    std::uint64_t lastUsedFrame = 0;        // frame counter at the last look-up; 0 when built
};

// Turns the blocks of a grid item into instances: faces covered by opaque
// neighbours are marked hidden, fully covered blocks are left out, thin
// water layers are merged into the block below, water tops follow the
// neighbouring levels and crops are scaled by their growth. Neighbours are
// read from the world, so a mesh depends on the 26 grid items around it.
class GridItemMesher {
public:
    // Colours come from `catalog` (the client's), the opacity of neighbours
    // from the process-wide catalog.
    explicit GridItemMesher(const WorldCatalog& catalog);

    // The mesh of the grid item at `pos`; empty when the item does not exist.
    GridItemMesh build(const World& world, const GridItemPos& pos);

private:
    BlockColorTable m_colors;
    std::array<bool, 256> m_opaque{}; // hides a neighbour's face; unknown types do, empty does not
    // Scratch reused between builds: the item's words with a border of one
    // block taken from its neighbours, and the instances before they are
    // copied into vectors of their exact size.
    std::vector<PackedBlock> m_padded;
    std::vector<VoxelInstance> m_opaqueScratch;
    std::vector<VoxelInstance> m_translucentScratch;
};

// One mesh built with a mesher of its own (tests, single use).
GridItemMesh buildGridItemMesh(const World& world, const WorldCatalog& catalog, const GridItemPos& pos);

} // namespace Mossgrid::Client
