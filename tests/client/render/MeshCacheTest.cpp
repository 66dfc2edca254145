#include "client/render/MeshCache.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeSmallWorld;

namespace {

// The small world (4 x 4 x 4 grid items of 8 blocks) with every grid item
// present: a checkerboard of rock so that every item has instances.
std::unique_ptr<World> makeFullWorld() {
    auto world = makeSmallWorld();
    const BlockPos lo = world->getMinLimits(), hi = world->getMaxLimits();
    for (std::int32_t y = lo.y; y < hi.y; y += 4) {
        for (std::int32_t x = lo.x; x < hi.x; x += 4) {
            for (std::int32_t z = lo.z; z < hi.z; z += 4) {
                world->setBlock(BlockData(BlockPos(x, y, z), BlockType::Rock));
            }
        }
    }
    return world;
}

void lookUpEverything(MeshCache& cache, const World& world, std::uint64_t frame) {
    const GridConfig& c = world.getGridConfig();
    for (std::int32_t y = 0; y < c.gridHeight; ++y) {
        for (std::int32_t x = 0; x < c.gridWidth; ++x) {
            for (std::int32_t z = 0; z < c.gridWidth; ++z) {
                cache.get(world, {x, y, z}, frame);
            }
        }
    }
}

std::set<GridItemPos> box(GridItemPos lo, GridItemPos hi) {
    std::set<GridItemPos> items;
    for (std::int32_t x = lo.x; x <= hi.x; ++x) {
        for (std::int32_t y = lo.y; y <= hi.y; ++y) {
            for (std::int32_t z = lo.z; z <= hi.z; ++z) {
                items.emplace(x, y, z);
            }
        }
    }
    return items;
}

// The grid items whose meshes `invalidate` drops from a cache holding one
// for every grid item of `world`.
template <typename Invalidate> std::set<GridItemPos> droppedBy(const World& world, Invalidate invalidate) {
    const WorldCatalog catalog;
    MeshCache cache(catalog);
    lookUpEverything(cache, world, 1);
    invalidate(cache);
    std::set<GridItemPos> dropped;
    const GridConfig& c = world.getGridConfig();
    for (std::int32_t y = 0; y < c.gridHeight; ++y) {
        for (std::int32_t x = 0; x < c.gridWidth; ++x) {
            for (std::int32_t z = 0; z < c.gridWidth; ++z) {
                if (cache.find({x, y, z}) == nullptr) {
                    dropped.emplace(x, y, z);
                }
            }
        }
    }
    EXPECT_EQ(cache.size() + dropped.size(), c.slotCount());
    return dropped;
}

// The grid items for which the world pass gets a mesh from `cache`, and
// those the world does not mark hidden.
std::set<GridItemPos> drawnBy(MeshCache& cache, const World& world, std::uint64_t frame) {
    std::set<GridItemPos> drawn;
    for (const GridItemPos& pos : box({0, 0, 0}, {3, 3, 3})) {
        if (cache.getVisible(world, pos, *world.getGridItem(pos), frame) != nullptr) {
            drawn.insert(pos);
        }
    }
    return drawn;
}
std::set<GridItemPos> notHidden(const World& world) {
    std::set<GridItemPos> open;
    for (const GridItemPos& pos : box({0, 0, 0}, {3, 3, 3})) {
        if (!world.getGridItem(pos)->isHidden()) {
            open.insert(pos);
        }
    }
    return open;
}

unsigned hiddenFaces(const VoxelInstance& instance) {
    return static_cast<unsigned>(instance.hiddenFaces);
}

} // namespace

TEST(MeshCache, KeepsAMeshUntilItsGridItemsAreInvalidated) {
    const WorldCatalog catalog;
    auto world = makeSmallWorld();
    world->setBlock(BlockData(BlockPos(0, 5, 0), BlockType::Rock));
    MeshCache cache(catalog);
    const GridItemPos item = world->gridItemPosOf({0, 5, 0});

    const GridItemMesh& first = cache.get(*world, item, 7);
    EXPECT_EQ(first.opaque.size(), 1u);
    EXPECT_EQ(first.lastUsedFrame, 7u);
    EXPECT_EQ(cache.get(*world, item, 9).lastUsedFrame, 9u);
    EXPECT_EQ(cache.size(), 1u);

    // A change nobody reports is not seen; its invalidation is.
    world->setBlock(BlockData(BlockPos(1, 5, 0), BlockType::Rock));
    EXPECT_EQ(cache.get(*world, item, 10).opaque.size(), 1u);
    cache.invalidateAroundBlock(*world, {1, 5, 0});
    EXPECT_EQ(cache.find(item), nullptr);
    EXPECT_EQ(cache.get(*world, item, 11).opaque.size(), 2u);

    // Blocks outside the world invalidate nothing.
    cache.invalidateAroundBlock(*world, {0, 500, 0});
    cache.invalidateAroundBlock(*world, {-17, 5, 0});
    EXPECT_NE(cache.find(item), nullptr);
}

TEST(MeshCache, AFaceTowardAMissingGridItemDisappearsOnceItArrives) {
    const WorldCatalog catalog;
    auto world = makeSmallWorld();
    world->setBlock(BlockData(BlockPos(7, 4, 0), BlockType::Rock)); // last column of grid item x = 2
    MeshCache cache(catalog);
    const GridItemPos item = world->gridItemPosOf({7, 4, 0});
    ASSERT_EQ(world->getGridItem({3, item.y, item.z}), nullptr);
    EXPECT_EQ(static_cast<unsigned>(cache.get(*world, item, 1).opaque.at(0).hiddenFaces) & Face::posX, 0u);

    const GridItemPos arriving(3, item.y, item.z);
    world->setGridItem(arriving, std::vector<PackedBlock>(512, Packed::make(BlockType::Rock)));
    cache.invalidateAround(*world, arriving);
    EXPECT_EQ(static_cast<unsigned>(cache.get(*world, item, 2).opaque.at(0).hiddenFaces) & Face::posX,
              Face::posX);
}

TEST(MeshCache, PrunesMeshesUnusedForAHundredAndTwentyFrames) {
    const WorldCatalog catalog;
    auto world = makeFullWorld();
    MeshCache cache(catalog);
    cache.get(*world, {0, 0, 0}, 100);
    cache.get(*world, {1, 0, 0}, 120);
    cache.get(*world, {2, 0, 0}, 239);

    cache.prune(120);
    EXPECT_EQ(cache.size(), 3u); // 100 + 120 is not below 120
    cache.prune(239);            // not a multiple of 120: nothing happens
    EXPECT_EQ(cache.size(), 3u);
    cache.prune(240);
    EXPECT_EQ(cache.find({0, 0, 0}), nullptr); // 100 + 120 < 240
    EXPECT_NE(cache.find({1, 0, 0}), nullptr); // 120 + 120 is not
    EXPECT_NE(cache.find({2, 0, 0}), nullptr);
    EXPECT_EQ(cache.size(), 2u);
    // The remaining entries are still found after the table was compacted.
    EXPECT_EQ(cache.get(*world, {2, 0, 0}, 241).lastUsedFrame, 241u);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(MeshCache, InvalidationTouchesTheNeighboursInsideTheGridOnly) {
    const WorldCatalog catalog;
    auto world = makeFullWorld();
    struct Case {
        GridItemPos centre;
        std::size_t dropped;
    };
    const Case cases[] = {
        {{0, 0, 0}, 8},  {{3, 3, 3}, 8},  {{0, 3, 3}, 8},  {{3, 0, 0}, 8},  // corners
        {{1, 0, 0}, 12}, {{1, 1, 0}, 18}, {{1, 1, 1}, 27}, {{2, 2, 2}, 27}, // edge, face, inside
        {{-1, 0, 0}, 4}, {{4, 4, 4}, 1},  {{9, 0, 0}, 0},                   // just and far outside
    };
    for (const Case& c : cases) {
        MeshCache cache(catalog);
        lookUpEverything(cache, *world, 1);
        ASSERT_EQ(cache.size(), 64u);
        cache.invalidateAround(*world, c.centre);
        EXPECT_EQ(64u - cache.size(), c.dropped) << c.centre;
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                for (int d = -1; d <= 1; ++d) {
                    EXPECT_EQ(cache.find({c.centre.x + a, c.centre.y + b, c.centre.z + d}), nullptr);
                }
            }
        }
    }
}

// A grid item is hidden while its six face neighbours are closed, so a block
// deep inside one of them, too far from the shared face for any of their
// meshes to read it, still turns their verdicts both ways.
TEST(MeshCache, VisibilityVerdictsFollowAChangeAnywhereInAFaceNeighbour) {
    const WorldCatalog catalog;
    auto world = makeSmallWorld();
    fillBlocks(*world, {-16, 0, -16}, {15, 31, 15}, BlockType::Rock);
    const BlockPos middle(-4, 12, -4); // (4, 4, 4) inside grid item (1, 1, 1)
    const std::set<GridItemPos> aroundTheMiddle = {{0, 1, 1}, {2, 1, 1}, {1, 0, 1},
                                                   {1, 2, 1}, {1, 1, 0}, {1, 1, 2}};
    // Puts `type` in the middle; gives the grid items that this leaves open.
    const auto put = [&](BlockType type) {
        world->setBlock(BlockData(middle, type));
        return type == BlockType::Empty ? aroundTheMiddle : std::set<GridItemPos>{};
    };
    for (const auto& [before, after] :
         {std::pair{BlockType::Rock, BlockType::Empty}, std::pair{BlockType::Empty, BlockType::Rock}}) {
        SCOPED_TRACE(after == BlockType::Empty ? "opening" : "closing");
        const std::set<GridItemPos> openBefore = put(before);
        MeshCache cache(catalog);
        ASSERT_EQ(drawnBy(cache, *world, 1), openBefore);

        const std::set<GridItemPos> opened = put(after);
        ASSERT_EQ(notHidden(*world), opened);
        // No mesh reads the block: only its own grid item's is dropped.
        ASSERT_EQ(droppedBy(*world, [&](MeshCache& c) { c.invalidateAroundBlock(*world, middle); }),
                  std::set<GridItemPos>{world->gridItemPosOf(middle)});
        cache.invalidateAroundBlock(*world, middle);
        EXPECT_EQ(drawnBy(cache, *world, 2), opened);
    }
}

// The worlds below: grid items 4 blocks wide, 3 x 3 of them across (x and z
// from -6 to 5; item 1 holds -2 to 1), 8 blocks high in items 1, 2 or 4 high.
// A change at y is read by the meshes at x and z +-1 and at y - 2 to y + 1.
TEST(MeshCache, AChangedBlockDropsTheGridItemsOfEveryMeshThatReadsIt) {
    struct Case {
        const char* name;
        std::int32_t height;
        std::int32_t bottomY;
        BlockPos block;
        GridItemPos lo, hi;
    };
    const Case cases[] = {
        {"height 1", 1, 0, {0, 3, 0}, {1, 1, 1}, {1, 4, 1}},
        {"height 1, bottom row", 1, 0, {0, 0, 0}, {1, 0, 1}, {1, 1, 1}},
        {"height 1, top row", 1, 0, {0, 7, 0}, {1, 5, 1}, {1, 7, 1}},
        {"height 1, west face of an item", 1, 0, {-2, 3, 0}, {0, 1, 1}, {1, 4, 1}},
        {"height 1, east and south faces", 1, 0, {1, 3, 1}, {1, 1, 1}, {2, 4, 2}},
        {"height 2, lower row of an item", 2, 0, {0, 4, 0}, {1, 1, 1}, {1, 2, 1}},
        {"height 2, upper row of an item", 2, 0, {0, 5, 0}, {1, 1, 1}, {1, 3, 1}},
        {"height 2, world corner", 2, 0, {-6, 0, 5}, {0, 0, 2}, {0, 0, 2}},
        {"height 2, rows from the world's bottom", 2, -4, {0, -4, 0}, {1, 0, 1}, {1, 0, 1}},
        {"height 4, row 0", 4, 0, {0, 0, 0}, {1, 0, 1}, {1, 0, 1}},
        {"height 4, row 2", 4, 0, {0, 2, 0}, {1, 0, 1}, {1, 0, 1}},
        {"height 4, row 3", 4, 0, {0, 3, 0}, {1, 0, 1}, {1, 1, 1}},
        {"height 4, row 4", 4, 0, {0, 4, 0}, {1, 0, 1}, {1, 1, 1}},
        {"height 4, row 5", 4, 0, {0, 5, 0}, {1, 0, 1}, {1, 1, 1}},
        {"height 4, row 6", 4, 0, {0, 6, 0}, {1, 1, 1}, {1, 1, 1}},
        {"height 4, row 7", 4, 0, {0, 7, 0}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const World world(GridConfig(4, c.height, 3, 8 / c.height), c.bottomY);
        EXPECT_EQ(droppedBy(world, [&](MeshCache& cache) { cache.invalidateAroundBlock(world, c.block); }),
                  box(c.lo, c.hi));
    }
}

TEST(MeshCache, AReplacedGridItemDropsWhatAnyOfItsBlocksWouldDrop) {
    struct Case {
        std::int32_t height;
        GridItemPos item;
        GridItemPos lo, hi;
    };
    const Case cases[] = {
        {1, {1, 3, 1}, {0, 1, 0}, {2, 4, 2}}, {2, {0, 3, 2}, {0, 2, 1}, {1, 3, 2}},
        {4, {1, 0, 1}, {0, 0, 0}, {2, 1, 2}}, {4, {1, 1, 1}, {0, 0, 0}, {2, 1, 2}},
        {1, {1, 8, 1}, {0, 6, 0}, {2, 7, 2}}, // just above the grid
        {1, {1, -2, 1}, {}, {-1, -1, -1}},    // too far below to be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", " << c.item);
        const World world(GridConfig(4, c.height, 3, 8 / c.height), 0);
        EXPECT_EQ(droppedBy(world, [&](MeshCache& cache) { cache.invalidateAround(world, c.item); }),
                  box(c.lo, c.hi));
    }
}

TEST(MeshCache, AFullWaterBlockHidesItsTopOnceTheLayerOverItIsCovered) {
    // One block per grid item upward: the change lies two grid items above
    // the mesh that reads it.
    const WorldCatalog catalog;
    World world(GridConfig(4, 1, 3, 8), 0);
    const auto water = [&](std::int32_t y, std::uint8_t quantity) {
        BlockData block(BlockPos(0, y, 0), BlockType::Water);
        block.setQuantity(quantity);
        world.setBlock(block);
    };
    water(0, 255);
    water(1, 40); // a thin surface layer: not drawn, the block below shows its top
    MeshCache cache(catalog);
    const GridItemPos bottom = world.gridItemPosOf({0, 0, 0});
    ASSERT_EQ(cache.get(world, bottom, 1).translucent.size(), 1u);
    EXPECT_EQ(hiddenFaces(cache.get(world, bottom, 1).translucent[0]) & Face::posY, 0u);

    water(2, 255); // the layer is covered, so no longer a surface
    cache.invalidateAroundBlock(world, {0, 2, 0});
    ASSERT_EQ(cache.get(world, bottom, 2).translucent.size(), 1u);
    EXPECT_EQ(hiddenFaces(cache.get(world, bottom, 2).translucent[0]) & Face::posY, Face::posY);
}

TEST(MeshCache, StartsOverForAnotherWorld) {
    const WorldCatalog catalog;
    auto first = makeFullWorld();
    MeshCache cache(catalog);
    lookUpEverything(cache, *first, 1);
    auto second = makeSmallWorld();
    fillBlocks(*second, {0, 0, 0}, {0, 0, 0}, BlockType::Soil);
    const GridItemPos item = second->gridItemPosOf({0, 0, 0});
    EXPECT_EQ(cache.get(*second, item, 2).opaque.size(), 1u);
    EXPECT_EQ(cache.size(), 1u);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(item), nullptr);
    EXPECT_TRUE(cache.get(*second, {9, 9, 9}, 3).opaque.empty()); // outside the grid: nothing cached
    EXPECT_EQ(cache.size(), 0u);
}

TEST(MeshCache, StorageGenerationMovesWheneverAMeshMayHaveBeenFreed) {
    const WorldCatalog catalog;
    auto world = makeFullWorld();
    MeshCache cache(catalog);
    std::uint64_t generation = cache.storageGeneration();
    const auto moved = [&] {
        const bool m = cache.storageGeneration() != generation;
        generation = cache.storageGeneration();
        return m;
    };

    lookUpEverything(cache, *world, 1); // builds only (after binding to the world)
    moved();
    lookUpEverything(cache, *world, 2);
    EXPECT_FALSE(moved()) << "look-ups";
    cache.prune(120);
    EXPECT_FALSE(moved()) << "pruning that drops nothing";
    cache.invalidateAround(*world, {9, 9, 9});
    EXPECT_FALSE(moved()) << "invalidation far outside";

    cache.invalidateAround(*world, {1, 1, 1});
    EXPECT_TRUE(moved()) << "invalidation";
    cache.get(*world, {0, 0, 0}, 130);
    cache.prune(240);
    EXPECT_TRUE(moved()) << "pruning";
    cache.clear();
    EXPECT_TRUE(moved()) << "clearing";
    auto other = makeFullWorld();
    lookUpEverything(cache, *world, 250);
    moved();
    cache.get(*other, {0, 0, 0}, 251);
    EXPECT_TRUE(moved()) << "another world";
}
