/*
 * Tests how one grid item of a world becomes a mesh. Blocks become opaque or translucent
 * VoxelInstances. Each instance carries a hidden-face mask in which bit k stands for neighbour
 * offset k, in the order -x, +x, -y, +y, -z, +z. The tests also cover thin water layers merged
 * into the block below, water corner heights taken from the neighbouring columns, and crops scaled
 * by their quantity. Most tests read a single block's instance through drawnAt. The last test
 * builds random worlds and compares GridItemMesher::build with referenceMesh, which states the
 * rules block by block.
 */
#include "client/render/GridItemMesh.h"
#include "client/render/BlockColor.h"
#include "client/render/WaterSurface.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeFlatWorld;
using Mossgrid::Test::makeSmallWorld;

namespace {

// Writes a block with an explicit quantity; water levels and crop growth come from it.
void put(World& world, const BlockPos& p, BlockType type, std::uint8_t quantity) {
    BlockData b(p, type);
    b.setQuantity(quantity);
    world.setBlock(b);
}

void put(World& world, const BlockPos& p, BlockType type) {
    world.setBlock(BlockData(p, type));
}

// An instance, together with whether it came from the translucent list.
struct Found {
    VoxelInstance instance;
    bool translucent = false;
};

// The instance drawn for block p, if any, from the mesh of its grid item.
std::optional<Found> drawnAt(const World& world, const BlockPos& p) {
    // Rebuilds the whole grid item on every call. It then finds the block by exact position, since
    // instance positions are the block's integer coordinates held as floats.
    const WorldCatalog catalog;
    const GridItemMesh mesh = buildGridItemMesh(world, catalog, world.gridItemPosOf(p));
    const std::array<float, 3> at{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    for (const VoxelInstance& v : mesh.opaque) {
        if (v.position == at) {
            return Found{v, false};
        }
    }
    for (const VoxelInstance& v : mesh.translucent) {
        if (v.position == at) {
            return Found{v, true};
        }
    }
    return std::nullopt;
}

// Returns 0 when nothing is drawn there, after recording a failure, so that a caller's mask
// comparison fails as well.
unsigned maskAt(const World& world, const BlockPos& p) {
    const auto found = drawnAt(world, p);
    EXPECT_TRUE(found.has_value()) << "nothing drawn at " << p;
    return found ? static_cast<unsigned>(found->instance.hiddenFaces) : 0u;
}

// Maps a quantity of 0 to 255 onto a height of 0.12 to 1.0; for example, 40 gives 40 × 0.88 / 255
// + 0.12 ≈ 0.258.
float level(int quantity) {
    return static_cast<float>(quantity) * 0.88f / 255.0f + 0.12f;
}

} // namespace

TEST(GridItemMesh, CoveredFacesAreHiddenAndEnclosedBlocksLeftOut) {
    // A 3 × 3 × 3 rock cube: its centre has rock on all six sides, so it gets no instance.
    auto world = makeSmallWorld();
    fillBlocks(*world, {-1, 4, -1}, {1, 6, 1}, BlockType::Rock);
    EXPECT_FALSE(drawnAt(*world, {0, 5, 0}));

    put(*world, {0, 6, 0}, BlockType::Empty);
    // 55 is binary 110111: every bit except bit 3, which is +y.
    EXPECT_EQ(maskAt(*world, {0, 5, 0}), 55u); // every face but +y
    // A corner of the cube: its three outer faces show.
    EXPECT_EQ(maskAt(*world, {-1, 4, -1}), Face::posX | Face::posY | Face::posZ);
}

TEST(GridItemMesh, FacesThatPointOutOfTheWorldAreKept) {
    // A floor over the whole small world (x and z from -16 to 15, bottom 0).
    auto world = makeFlatWorld(0, BlockType::Rock);
    struct Case {
        BlockPos p;
        unsigned mask;
    };
    // A neighbour outside the world hides nothing. The -16 corner therefore keeps its -x and -z
    // faces, and every bottom face at y = 0 shows.
    const Case cases[] = {
        {{-16, 0, -16}, Face::posX | Face::posZ},
        {{15, 0, 15}, Face::negX | Face::negZ},
        {{-16, 0, 3}, Face::posX | Face::negZ | Face::posZ},
        {{0, 0, 0}, Face::negX | Face::posX | Face::negZ | Face::posZ}, // bottom faces the world's floor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskAt(*world, c.p), c.mask) << c.p;
    }
    // The top row: nothing above hides the top face.
    put(*world, {2, 31, 2}, BlockType::Rock);
    put(*world, {2, 30, 2}, BlockType::Rock);
    EXPECT_EQ(maskAt(*world, {2, 31, 2}), Face::negY);
}

TEST(GridItemMesh, WaterFacesFollowWaterAndTheGroundBelow) {
    auto world = makeFlatWorld(0, BlockType::Rock);
    put(*world, {0, 1, 0}, BlockType::Water);
    put(*world, {0, 2, 0}, BlockType::Water);
    put(*world, {1, 1, 0}, BlockType::Rock); // a solid side does not hide water
    put(*world, {5, 1, 5}, BlockType::Soil);
    put(*world, {5, 2, 5}, BlockType::Water);
    put(*world, {-5, 1, 0}, BlockType::Crop);
    put(*world, {-5, 2, 0}, BlockType::Water);

    struct Case {
        BlockPos p;
        unsigned mask;
    };
    const Case cases[] = {
        {{0, 1, 0}, Face::negY | Face::posY}, // water above, rock below
        {{0, 2, 0}, Face::negY},
        {{5, 2, 5}, Face::negY},  // on soil
        {{-5, 2, 0}, Face::negY}, // any non-empty block below
    };
    for (const Case& c : cases) {
        const auto found = drawnAt(*world, c.p);
        ASSERT_TRUE(found) << c.p;
        EXPECT_TRUE(found->translucent);
        EXPECT_EQ(static_cast<unsigned>(found->instance.hiddenFaces), c.mask) << c.p;
        // All water is drawn at opacity 0.68 in the water colour, whatever its neighbours.
        EXPECT_FLOAT_EQ(found->instance.opacity, 0.68f);
        EXPECT_EQ(found->instance.color, (Rgb{0.05f, 0.25f, 0.95f}));
    }

    // Water on all six sides (lake bottom on rock) is left out.
    fillBlocks(*world, {-14, 1, -14}, {-10, 3, -10}, BlockType::Water);
    EXPECT_FALSE(drawnAt(*world, {-12, 1, -12}));
    EXPECT_FALSE(drawnAt(*world, {-12, 2, -12}));
    EXPECT_TRUE(drawnAt(*world, {-12, 3, -12}));
}

TEST(GridItemMesh, AThinLayerOnFullWaterIsMergedIntoTheBlockBelow) {
    auto world = makeFlatWorld(0, BlockType::Rock);
    put(*world, {0, 1, 0}, BlockType::Water, 255);
    put(*world, {0, 2, 0}, BlockType::Water, 40);
    // 40 is thin and the block below is full, so this layer is a surface. It is not drawn itself;
    // the block below shows its top at full height instead.
    EXPECT_TRUE(isWaterSurface(*world, {0, 2, 0}));
    EXPECT_FALSE(drawnAt(*world, {0, 2, 0}));
    const auto below = drawnAt(*world, {0, 1, 0});
    ASSERT_TRUE(below);
    EXPECT_EQ(static_cast<unsigned>(below->instance.hiddenFaces) & Face::posY, 0u); // its top shows
    for (float h : below->instance.cornerHeights) {
        // level(255) is exactly 1.0.
        EXPECT_EQ(h, level(255));
    }

    // Not on a full block, the same layer is drawn with its own level.
    put(*world, {4, 1, 4}, BlockType::Water, 200);
    put(*world, {4, 2, 4}, BlockType::Water, 40);
    // The block below holds 200, not 255, so the layer is not a surface and keeps its own height.
    EXPECT_FALSE(isWaterSurface(*world, {4, 2, 4}));
    const auto layer = drawnAt(*world, {4, 2, 4});
    ASSERT_TRUE(layer);
    EXPECT_FLOAT_EQ(layer->instance.cornerHeights[0], level(40));
}

TEST(GridItemMesh, WaterSurfaceNeedsEveryCondition) {
    auto world = makeSmallWorld(); // y from 0 to 31
    struct Case {
        const char* what;
        int belowQuantity; // -1: no water below
        int quantity;
        bool waterAbove;
        std::int32_t y;
        bool surface;
    };
    // A surface needs all of these at once: a quantity of 63 or less, a full block of water below,
    // and no water above. A block above that lies outside the world counts as no water.
    const Case cases[] = {
        {"thin layer on full water", 255, 40, false, 10, true},
        {"quantity 63 still thin", 255, 63, false, 10, true},
        {"quantity 64 is not thin", 255, 64, false, 10, false},
        {"below not full", 254, 40, false, 10, false},
        {"nothing below", -1, 40, false, 10, false},
        {"water above", 255, 40, true, 10, false},
        {"top row: above is outside", 255, 40, false, 31, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh world, so blocks from one case cannot affect another.
        auto w = makeSmallWorld();
        if (c.belowQuantity >= 0) {
            put(*w, {3, c.y - 1, 3}, BlockType::Water, static_cast<std::uint8_t>(c.belowQuantity));
        }
        put(*w, {3, c.y, 3}, BlockType::Water, static_cast<std::uint8_t>(c.quantity));
        if (c.waterAbove) {
            put(*w, {3, c.y + 1, 3}, BlockType::Water, 10);
        }
        EXPECT_EQ(isWaterSurface(*w, {3, c.y, 3}), c.surface) << c.what;
    }
    // The bottom row has nothing below it inside the world.
    put(*world, {0, 0, 0}, BlockType::Water, 40);
    EXPECT_FALSE(isWaterSurface(*world, {0, 0, 0}));
    // A position outside the world is never a surface.
    EXPECT_FALSE(isWaterSurface(*world, {0, 40, 0})); // outside
}

TEST(GridItemMesh, WaterCornersFollowTheNeighbouringLevels) {
    {
        // A lone water block with no watery neighbours has all four corners at its own level:
        // quantity 0 gives 0.12 and 255 gives 1.0.
        auto world = makeFlatWorld(0, BlockType::Rock);
        put(*world, {0, 1, 0}, BlockType::Water, 0);
        put(*world, {6, 1, 6}, BlockType::Water, 255);
        for (float h : waterCornerHeights(*world, {0, 1, 0})) {
            EXPECT_FLOAT_EQ(h, 0.12f);
        }
        for (float h : waterCornerHeights(*world, {6, 1, 6})) {
            EXPECT_FLOAT_EQ(h, 1.0f);
        }
    }
    // A column whose block one level up is water: the two corners it touches
    // are full, the others average the columns at the block's level.
    auto world = makeFlatWorld(0, BlockType::Rock);
    put(*world, {0, 1, 0}, BlockType::Water, 100);
    put(*world, {1, 1, 0}, BlockType::Water, 20);
    put(*world, {1, 2, 0}, BlockType::Water, 70);
    put(*world, {-1, 1, 0}, BlockType::Water, 200);
    const auto h = waterCornerHeights(*world, {0, 1, 0});
    // Corner (-x,-z) averages only the columns that hold water at this level: this block (100) and
    // the -x block (200). The empty columns toward -z are not counted.
    EXPECT_FLOAT_EQ(h[0], (level(100) + level(200)) / 2.0f); // (-x,-z)
    // The +x column has water one level up (70 on 20, not a surface), so the corners it touches
    // are full.
    EXPECT_FLOAT_EQ(h[1], 1.0f);                             // (+x,-z)
    EXPECT_FLOAT_EQ(h[2], 1.0f);                             // (+x,+z)
    EXPECT_FLOAT_EQ(h[3], (level(100) + level(200)) / 2.0f); // (-x,+z)
    const auto drawn = drawnAt(*world, {0, 1, 0});
    ASSERT_TRUE(drawn);
    // The mesher stores the same four heights in the drawn instance.
    EXPECT_EQ(drawn->instance.cornerHeights, h);

    // A thin layer up there does not count as water continuing above.
    put(*world, {1, 2, 0}, BlockType::Empty);
    put(*world, {1, 1, 0}, BlockType::Water, 255);
    put(*world, {1, 2, 0}, BlockType::Water, 30);
    const auto thin = waterCornerHeights(*world, {0, 1, 0});
    // Now (1,2,0) holds 30 over 255, so it is a surface and does not count as water continuing
    // above. The corner therefore averages the two levels instead of being full.
    EXPECT_FLOAT_EQ(thin[1], (level(100) + level(255)) / 2.0f);
}

TEST(GridItemMesh, CropsGrowInHeightAndWidthWithoutHidingFaces) {
    struct Case {
        std::uint8_t quantity;
        float height;
        float width;
        Rgb color;
    };
    // Height is 0.3 + 0.7q and width is 0.22 + 0.28q, where q = quantity / 255. Quantity 0 gives
    // 0.3 and 0.22; quantity 255 gives 1.0 and 0.5.
    const Case cases[] = {
        {0, 0.3f, 0.22f, {0.12f, 0.72f, 0.08f}},
        {255, 1.0f, 0.5f, {0.70f, 0.67f, 0.08f}},
    };
    for (const Case& c : cases) {
        auto world = makeSmallWorld();
        fillBlocks(*world, {-1, 4, -1}, {1, 6, 1}, BlockType::Rock);
        put(*world, {0, 5, 0}, BlockType::Crop, c.quantity); // enclosed, still drawn
        const auto found = drawnAt(*world, {0, 5, 0});
        ASSERT_TRUE(found);
        EXPECT_FALSE(found->translucent);
        const VoxelInstance& v = found->instance;
        // A crop hides no face and is drawn even when rock encloses it.
        EXPECT_EQ(v.hiddenFaces, 0.0f);
        for (float h : v.cornerHeights) {
            EXPECT_FLOAT_EQ(h, c.height);
        }
        EXPECT_FLOAT_EQ(v.horizontalScale, c.width);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v.color[i], c.color[i], 1e-6f);
        }
    }
}

TEST(GridItemMesh, UnknownTypesAreDrawnMagentaAndHideTheirNeighboursFaces) {
    auto world = makeSmallWorld();
    BlockData odd;
    // Type 200 has no class in the catalog. Quantity 0, moisture 90 and variant 3 do not change
    // the magenta.
    odd.word = Packed::make(static_cast<BlockType>(200), 0, 90, 3);
    odd.position = {0, 5, 0};
    world->setBlock(odd);
    put(*world, {1, 5, 0}, BlockType::Rock);
    const auto found = drawnAt(*world, {0, 5, 0});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->instance.color, (Rgb{1.0f, 0.0f, 1.0f}));
    // The unknown type counts as opaque both ways. Its +x face is hidden by the rock, and the
    // rock's -x face is hidden by it.
    EXPECT_EQ(static_cast<unsigned>(found->instance.hiddenFaces), Face::posX);
    EXPECT_EQ(maskAt(*world, {1, 5, 0}), Face::negX);
}

TEST(GridItemMesh, AnAbsentOrEmptyGridItemGivesNoInstances) {
    auto world = makeSmallWorld();
    const WorldCatalog catalog;
    // These are grid item coordinates, not block coordinates, and no block has been written there.
    const GridItemMesh absent = buildGridItemMesh(*world, catalog, {1, 1, 1});
    EXPECT_TRUE(absent.opaque.empty() && absent.translucent.empty());
    put(*world, {0, 5, 0}, BlockType::Empty); // creates the grid item, all empty
    const GridItemMesh empty = buildGridItemMesh(*world, catalog, world->gridItemPosOf({0, 5, 0}));
    EXPECT_TRUE(empty.opaque.empty() && empty.translucent.empty());
    // A freshly built mesh starts with lastUsedFrame at 0.
    EXPECT_EQ(empty.lastUsedFrame, 0u);
}

namespace {

// The meshing rules block by block through World::getBlock, to hold the
// mesher's neighbourhood copy against.
GridItemMesh referenceMesh(const World& world, const WorldCatalog& catalog, const GridItemPos& g) {
    // The final comparison is element by element, so the instances here are pushed in index order,
    // one pass over the item. The mesher must emit them in that same order.
    GridItemMesh mesh;
    const GridConfig& c = world.getGridConfig();
    const std::array<BlockPos, 6> offsets{
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
    // An unknown type id counts as opaque, which matches the magenta test above; only type id 0
    // and classes not marked opaque let a face show.
    const auto opaque = [](PackedBlock w) {
        const WorldClass* k = WorldCatalog::instance().find(Packed::type(w));
        return Packed::typeId(w) != 0 && (k == nullptr || k->opaque);
    };
    for (std::int32_t i = 0; i < c.itemVolume(); ++i) {
        const BlockPos p = world.blockPosOf(g, i);
        const PackedBlock w = world.getBlock(p).word;
        if (Packed::isEmpty(w)) {
            continue;
        }
        VoxelInstance v;
        v.position = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        v.color = blockColor(catalog, w);
        // Crops are handled before any face test, so they are never hidden or left out.
        if (Packed::type(w) == BlockType::Crop) {
            const float q = static_cast<float>(Packed::quantity(w)) / 255.0f;
            v.cornerHeights.fill(0.3f + 0.7f * q);
            v.horizontalScale = 0.22f + 0.28f * q;
            mesh.opaque.push_back(v);
            continue;
        }
        unsigned mask = 0;
        const bool water = Packed::type(w) == BlockType::Water;
        // A surface layer is drawn by the block below it, through that block's top face and corner
        // heights.
        if (water && isWaterSurface(world, p)) {
            continue;
        }
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            const BlockPos n(p.x + offsets[k].x, p.y + offsets[k].y, p.z + offsets[k].z);
            // A neighbour outside the world hides nothing, even when it is part of another grid
            // item's range.
            if (!world.containsBlock(n)) {
                continue;
            }
            const PackedBlock nw = world.getBlock(n).word;
            if (water) {
                // k == 2 is the -y neighbour. Water hides a face toward body water, meaning water
                // that is not a surface layer, and it hides its bottom toward anything non-empty.
                const bool bodyWater = Packed::type(nw) == BlockType::Water && !isWaterSurface(world, n);
                if (bodyWater || (k == 2 && !Packed::isEmpty(nw))) {
                    mask |= 1u << k;
                }
            } else if (opaque(nw)) {
                mask |= 1u << k;
            }
        }
        // When all six bits are set, no face can show, so the block is left out.
        if (mask == Face::all) {
            continue;
        }
        // The mask is stored as a float in the instance; for example, 55 for every face except +y.
        v.hiddenFaces = static_cast<float>(mask);
        if (water) {
            v.cornerHeights = waterCornerHeights(world, p);
            v.opacity = 0.68f;
            mesh.translucent.push_back(v);
        } else {
            v.cornerHeights.fill(1.0f);
            mesh.opaque.push_back(v);
        }
    }
    return mesh;
}

} // namespace

// Random terrain in grids of tall and of one-block-high grid items, so that
// neighbours, water above and below and the world's edges fall into other
// grid items in every direction.
TEST(GridItemMesh, MatchesTheBlockByBlockRulesInRandomWorlds) {
    // One config has tall grid items and the other has items one block high. The second makes
    // neighbours above and below fall into other items.
    const GridConfig configs[] = {GridConfig(4, 4, 3, 3), GridConfig(4, 1, 3, 8)};
    for (const GridConfig& config : configs) {
        World world(config, -4);
        // A fixed seed, so every run builds the same worlds.
        std::mt19937 random(7);
        const BlockPos lo = world.getMinLimits(), hi = world.getMaxLimits();
        for (std::int32_t y = lo.y; y < hi.y; ++y) {
            for (std::int32_t x = lo.x; x < hi.x; ++x) {
                for (std::int32_t z = lo.z; z < hi.z; ++z) {
                    const GridItemPos g = world.gridItemPosOf({x, y, z});
                    if ((g.x * 7 + g.y * 3 + g.z) % 5 == 0) {
                        continue; // some grid items stay absent
                    }
                    // Half the blocks get type 0. Of every 20, 4 get type 3, 5 get types 1 to 5
                    // (roll - 13), and 1 gets type 77.
                    const auto roll = random() % 20;
                    const std::uint8_t type = roll < 10 ? 0 : roll < 14 ? 3 : roll < 19 ? roll - 13 : 77;
                    // A third of quantities are 255, so full water with thin layers on top occurs
                    // often enough to test surfaces.
                    const std::uint8_t q =
                        (random() % 3 == 0) ? 255 : static_cast<std::uint8_t>(random() % 256);
                    BlockData b;
                    b.word =
                        Packed::make(static_cast<BlockType>(type), q, static_cast<std::uint8_t>(random()),
                                     static_cast<std::uint8_t>(random() % 16));
                    b.position = {x, y, z};
                    world.setBlock(b);
                }
            }
        }
        const WorldCatalog catalog;
        GridItemMesher mesher(catalog);
        for (std::int32_t gy = 0; gy < config.gridHeight; ++gy) {
            for (std::int32_t gx = 0; gx < config.gridWidth; ++gx) {
                for (std::int32_t gz = 0; gz < config.gridWidth; ++gz) {
                    const GridItemPos g(gx, gy, gz);
                    // Grid items that were never written stay absent and are skipped.
                    if (!world.getGridItem(g)) {
                        continue;
                    }
                    const GridItemMesh expected = referenceMesh(world, catalog, g);
                    const GridItemMesh actual = mesher.build(world, g);
                    // Exact vector equality: the same instances, in the same order, with identical
                    // float fields.
                    EXPECT_EQ(actual.opaque, expected.opaque) << g;
                    EXPECT_EQ(actual.translucent, expected.translucent) << g;
                }
            }
        }
    }
}
