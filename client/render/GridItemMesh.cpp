/*
 * Builds the instance lists for one grid item. A padded copy of the item plus a one-block border
 * is first filled from the 27 surrounding items. Each non-empty cell is then classified: crops
 * become scaled opaque instances, water becomes translucent instances with shaped tops and faces
 * hidden against body water, and other blocks become opaque cubes with faces hidden against opaque
 * neighbours. Instances whose six faces are all hidden are left out.
 */
#include "client/render/GridItemMesh.h"

#include "client/render/WaterSurface.h"

#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>

namespace Mossgrid::Client {

namespace {

// Neighbour offsets in the bit order of VoxelInstance::hiddenFaces.
constexpr std::array<std::array<int, 3>, 6> neighbours{{
    {-1, 0, 0},
    {1, 0, 0},
    {0, -1, 0},
    {0, 1, 0},
    {0, 0, -1},
    {0, 0, 1},
}};
// The {0, -1, 0} entry of neighbours, which is the face below.
constexpr std::size_t belowIndex = 2;

constexpr float waterOpacity = 0.68f;

// Block words around one grid item in its local coordinates: the padded
// copy for the item and its one-block border, the world beyond it (water
// rules look two blocks up).
class PaddedBlocks {
public:
    PaddedBlocks(const std::vector<PackedBlock>& words, std::int32_t size, std::int32_t height,
                 const WorldBlocks& world, std::int64_t ox, std::int64_t oy, std::int64_t oz)
        : m_words(words.data()), m_size(size), m_height(height), m_world(world), m_ox(ox), m_oy(oy),
          m_oz(oz) {}

    // Cells up to one block outside the item come from the padded copy. Anything further, such as
    // the water rules looking two blocks up, is read from the world at the offset position.
    PackedBlock at(std::int64_t x, std::int64_t y, std::int64_t z) const {
        if (x >= -1 && x <= m_size && y >= -1 && y <= m_height && z >= -1 && z <= m_size) {
            return m_words[index(x, y, z)];
        }
        return m_world.at(m_ox + x, m_oy + y, m_oz + z);
    }

    std::size_t index(std::int64_t x, std::int64_t y, std::int64_t z) const {
        // z varies fastest, then x, then y, with rows of size + 2. For example, with size 16, (-1,
        // -1, -1) maps to 0 and (0, 0, 0) maps to 1 + 18 * (1 + 18) = 343.
        const auto row = static_cast<std::size_t>(m_size + 2);
        return static_cast<std::size_t>(z + 1) +
               row * (static_cast<std::size_t>(x + 1) + row * static_cast<std::size_t>(y + 1));
    }

private:
    const PackedBlock* m_words;
    std::int32_t m_size;
    std::int32_t m_height;
    const WorldBlocks& m_world;
    std::int64_t m_ox, m_oy, m_oz;
};

// 0, 1 or 2: below, inside or above [0, extent) along one axis.
int part(std::int32_t v, std::int32_t extent) {
    return v < 0 ? 0 : (v < extent ? 1 : 2);
}

std::int32_t wrapped(std::int32_t v, std::int32_t extent) {
    return v < 0 ? v + extent : (v < extent ? v : v - extent);
}

} // namespace

GridItemMesher::GridItemMesher(const WorldCatalog& catalog) : m_colors(catalog) {
    const WorldCatalog& shared = WorldCatalog::instance();
    // A type with no catalog entry counts as opaque and hides its neighbours' faces. Id 0 is set
    // to non-opaque after the loop.
    for (std::size_t id = 1; id < m_opaque.size(); ++id) {
        const WorldClass* c = shared.find(static_cast<BlockType>(id));
        m_opaque[id] = c == nullptr || c->opaque;
    }
    m_opaque[0] = false;
}

GridItemMesh GridItemMesher::build(const World& world, const GridItemPos& pos) {
    GridItemMesh mesh;
    const Grid& grid = world.getGrid();
    const GridConfig& config = grid.config();
    const GridItem* item = grid.get(pos);
    // An absent item and an item with every cell empty both give an empty mesh.
    if (!item || item->emptyCount == config.itemVolume()) {
        return mesh;
    }
    const std::int32_t s = config.itemSize;
    const std::int32_t h = config.itemHeight;

    // The 27 grid items around (null where absent or outside the grid).
    std::array<const GridItem*, 27> around{};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                // The index is (dz + 1) + 3 * ((dx + 1) + 3 * (dy + 1)), so the item itself is
                // entry 13, and the three items along z for one (dx, dy) are consecutive.
                around[static_cast<std::size_t>((dz + 1) + 3 * ((dx + 1) + 3 * (dy + 1)))] =
                    grid.get(GridItemPos(pos.x + dx, pos.y + dy, pos.z + dz));
            }
        }
    }
    // Every cell is written below.
    m_padded.resize(static_cast<std::size_t>(s + 2) * static_cast<std::size_t>(s + 2) *
                    static_cast<std::size_t>(h + 2));
    const WorldBlocks worldBlocks(world);
    // 64-bit world coordinates of the item's cell (0, 0, 0); every instance position and every
    // world lookup is offset from them.
    const std::int64_t ox = std::int64_t{pos.x} * s - config.halfWidth();
    const std::int64_t oy = std::int64_t{pos.y} * h + world.getYOffset();
    const std::int64_t oz = std::int64_t{pos.z} * s - config.halfWidth();
    const PaddedBlocks blocks(m_padded, s, h, worldBlocks, ox, oy, oz);

    // Row by row along z: the last cell of the item before, the item's own
    // row, the first cell of the item after; empty where an item is absent.
    for (std::int32_t y = -1; y <= h; ++y) {
        const int py = part(y, h);
        const std::int32_t ly = wrapped(y, h);
        for (std::int32_t x = -1; x <= s; ++x) {
            const int px = part(x, s);
            const std::int32_t lx = wrapped(x, s);
            // base is the entry of the dz = -1 item for this row's (dx, dy), so base + 1 is the
            // item in the middle and base + 2 the one after.
            const std::size_t base = static_cast<std::size_t>(3 * (px + 3 * py));
            // z is the fastest index, so a padded row of s + 2 cells is contiguous from z = -1.
            PackedBlock* row = &m_padded[blocks.index(x, y, -1)];
            const GridItem* before = around[base];
            row[0] = before ? before->blocks[static_cast<std::size_t>(config.cellIndex(lx, ly, s - 1))] : 0;
            if (const GridItem* own = around[base + 1]) {
                // The copy takes s consecutive words from the source item, one full row along z.
                std::copy_n(&own->blocks[static_cast<std::size_t>(config.cellIndex(lx, ly, 0))], s, row + 1);
            } else {
                std::fill_n(row + 1, s, PackedBlock{0});
            }
            const GridItem* after = around[base + 2];
            row[s + 1] = after ? after->blocks[static_cast<std::size_t>(config.cellIndex(lx, ly, 0))] : 0;
        }
    }

    // Clearing keeps the scratch capacity for the next build with the same mesher.
    m_opaqueScratch.clear();
    m_translucentScratch.clear();
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < s; ++x) {
            for (std::int32_t z = 0; z < s; ++z) {
                const PackedBlock w = m_padded[blocks.index(x, y, z)];
                const BlockType type = Packed::type(w);
                if (type == BlockType::Empty) {
                    continue;
                }
                VoxelInstance v;
                v.position = {static_cast<float>(ox + x), static_cast<float>(oy + y),
                              static_cast<float>(oz + z)};

                if (type == BlockType::Crop) {
                    // Quantity 0 gives a top of 0.3 and a width of 0.22, and 255 gives a top of
                    // 1.0 and a width of 0.5. Crops set no hidden faces.
                    const float g = static_cast<float>(Packed::quantity(w)) / 255.0f;
                    const float top = 0.3f + 0.7f * g;
                    v.color = m_colors(w);
                    v.cornerHeights = {top, top, top, top};
                    v.horizontalScale = 0.22f + 0.28f * g;
                    m_opaqueScratch.push_back(v);
                    continue;
                }

                unsigned mask = 0;
                if (type == BlockType::Water) {
                    // Cells that WaterRules counts as surface water get no instance here.
                    if (WaterRules::isWaterSurface(blocks, x, y, z)) {
                        continue;
                    }
                    for (std::size_t i = 0; i < neighbours.size(); ++i) {
                        const auto& d = neighbours[i];
                        if (WaterRules::isBodyWater(blocks, x + d[0], y + d[1], z + d[2])) {
                            mask |= 1u << i;
                        } else if (i == belowIndex && !Packed::isEmpty(blocks.at(x, y - 1, z))) {
                            mask |= 1u << i;
                        }
                    }
                    if (mask == Face::all) {
                        continue;
                    }
                    v.color = m_colors(w);
                    v.cornerHeights = WaterRules::waterCornerHeights(blocks, x, y, z);
                    v.opacity = waterOpacity;
                    v.hiddenFaces = static_cast<float>(mask);
                    m_translucentScratch.push_back(v);
                    continue;
                }

                for (std::size_t i = 0; i < neighbours.size(); ++i) {
                    const auto& d = neighbours[i];
                    // All six neighbours lie within the padding, so the padded copy is indexed
                    // directly, without going through at().
                    if (m_opaque[Packed::typeId(m_padded[blocks.index(x + d[0], y + d[1], z + d[2])])]) {
                        mask |= 1u << i;
                    }
                }
                if (mask == Face::all) {
                    continue;
                }
                v.color = m_colors(w);
                v.cornerHeights = {1.0f, 1.0f, 1.0f, 1.0f};
                // The mask is stored as a float in the instance; a six-bit value is exact in a
                // float.
                v.hiddenFaces = static_cast<float>(mask);
                m_opaqueScratch.push_back(v);
            }
        }
    }
    // Exact sizes: the cache keeps every mesh in view.
    mesh.opaque.assign(m_opaqueScratch.begin(), m_opaqueScratch.end());
    // Copying out of the scratch vectors lets the scratch keep its capacity while the mesh gets
    // only what it needs.
    mesh.translucent.assign(m_translucentScratch.begin(), m_translucentScratch.end());
    return mesh;
}

// Builds a new mesher, with its opacity and colour tables, on every call; building many items
// through one GridItemMesher reuses them.
GridItemMesh buildGridItemMesh(const World& world, const WorldCatalog& catalog, const GridItemPos& pos) {
    GridItemMesher mesher(catalog);
    return mesher.build(world, pos);
}

} // namespace Mossgrid::Client
