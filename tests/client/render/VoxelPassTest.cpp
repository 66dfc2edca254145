/*
 * Tests the voxel world pass. voxelRadius and viewCentre choose the region of grid items around
 * the player, and voxelFrameView builds the camera matrices or refuses non-finite input.
 * VoxelPass::collect walks that region through a MeshCache and skips hidden items. drawOpaque and
 * drawTranslucent then hand instances to a sink in batches of at most 50000. Water is handed out
 * farthest first, and its sorted order is reused only while the camera and the water meshes stay
 * the same. The tests compare the pass with a direct walk using GridRegionIterator and
 * buildGridItemMesh, check forEachInstanceBatch on its own, and check how often GridProcessedLine
 * writes.
 */
#include "client/render/VoxelPass.h"
#include "client/render/GridItemMesh.h"
#include "client/render/GridProcessedLine.h"
#include "client/render/MeshCache.h"
#include "client/render/VoxelView.h"

#include "core/BlockData.h"
#include "core/GridRegionIterator.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include "tests/support/SmallWorld.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeSmallWorld;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Only the position is set; every other field keeps its default.
VoxelInstance at(float x, float y, float z) {
    VoxelInstance v;
    v.position = {x, y, z};
    return v;
}

// Everything a sink is handed, batch by batch.
struct Recorder {
    // One entry per batch, holding the count the sink was given; instances collects the batches'
    // contents in order.
    std::vector<std::size_t> sizes;
    std::vector<VoxelInstance> instances;
    InstanceBatchSink sink() {
        // The sink captures this, so the Recorder must outlive every use of the sink it returns.
        return [this](const InstanceBatch& b) {
            sizes.push_back(b.count);
            b.appendTo(instances);
        };
    }
};

// Terrain over several grid items of the small world: a rock and soil
// ground with a pond, a buried region whose grid items are hidden, and
// grass hills reaching into the grid items above.
std::unique_ptr<World> makeTerrain() {
    // Grid items are 8 blocks per side. Rock up to y 9 buries the lowest layer of items, soil tops
    // the ground at y 10 with a pond set into it, and the grass hill rises through y 19 into the
    // items above.
    auto world = makeSmallWorld();
    fillBlocks(*world, {-16, 0, -16}, {15, 9, 15}, BlockType::Rock);
    fillBlocks(*world, {-16, 10, -16}, {15, 10, 15}, BlockType::Soil);
    fillBlocks(*world, {-6, 10, -6}, {-2, 10, -2}, BlockType::Water);
    fillBlocks(*world, {3, 11, 3}, {9, 19, 5}, BlockType::Grass);
    fillBlocks(*world, {-12, 11, 8}, {-12, 11, 8}, BlockType::Crop);
    return world;
}

} // namespace

TEST(VoxelView, RadiusFromTheReleaseRadiusAndTheFog) {
    struct Case {
        std::int32_t release;
        bool fog;
        double fogEnd;
        std::int32_t itemSize;
        std::int32_t radius;
    };
    // Fog can only enlarge the release radius, and the larger of the two is divided by the item
    // size and rounded up: 575 / 16 gives 36, and 384 / 24 gives 16. The result stays between 1
    // and 1000000, and a NaN fog end is ignored.
    const Case cases[] = {
        {384, false, 220.0, 16, 24},
        {0, false, 220.0, 16, 1},
        {384, true, 220.0, 16, 24}, // ceil(1.15 * 220) = 253 stays below 384
        {384, true, 500.0, 16, 36}, // ceil(1.15 * 500) = 575
        {384, true, 220.0, 24, 16}, // the client's default world
        {-50, true, -10.0, 24, 1},
        {384, true, std::nan(""), 24, 16}, // an unusable fog end counts as no fog
        {384, true, 1e300, 24, 1000000},   // bounded
        {std::numeric_limits<std::int32_t>::max(), false, 0.0, 1, 1000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voxelRadius(c.release, c.fog, c.fogEnd, c.itemSize), c.radius)
            << c.release << " " << c.fog << " " << c.fogEnd << " " << c.itemSize;
    }
}

TEST(VoxelView, TheCentreIsTheGridItemOfTheNearestBlock) {
    auto world = makeSmallWorld(); // grid items of 8: blocks -8..-1 in item 1, 0..7 in item 2
    struct Case {
        float x;
        std::int32_t item;
    };
    // Coordinates round to the nearest block with halves away from zero, then the block index is
    // divided by 8 and shifted by 2. So -0.5 goes to block -1 and item 1, 7.5 goes to block 8 and
    // item 3, and -8.5 goes to block -9 and item 0.
    const Case cases[] = {{-0.5f, 1}, {-0.49f, 2}, {0.5f, 2}, {7.49f, 2}, {7.5f, 3}, {-8.5f, 0}};
    for (const Case& c : cases) {
        const auto centre = viewCentre(*world, {c.x, 5.0f, c.x});
        ASSERT_TRUE(centre);
        EXPECT_EQ(centre->x, c.item) << c.x;
        EXPECT_EQ(centre->z, c.item) << c.x;
        // The y axis has no shift: block 5 lies in item 0.
        EXPECT_EQ(centre->y, 0);
    }
    // Far away, but finite: clamped on the way, no overflow.
    const auto far = viewCentre(*world, {1e20f, -1e20f, -3e38f});
    ASSERT_TRUE(far);
    EXPECT_GT(far->x, 3);
    EXPECT_LT(far->z, 0);
}

TEST(VoxelView, NonFiniteCoordinatesLeaveTheWorldPassOut) {
    auto world = makeSmallWorld();
    VoxelCameraInput camera;
    camera.position = {0.0f, 12.0f, 0.0f};
    camera.front = {0.0f, 0.0f, -1.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovDegrees = 70.0f;
    camera.aspectRatio = 1.5f;
    const Gl::Point player{0.0f, 7.0f, 0.0f};

    const auto view = voxelFrameView(*world, camera, player);
    ASSERT_TRUE(view);
    // Field of view is converted to radians, and the near plane 0.01 and far plane 1000 must match
    // exactly, because the matrices are compared with exact equality.
    const glm::mat4 projection = glm::perspective(70.0f * 0.017453292f, 1.5f, 0.01f, 1000.0f);
    const glm::mat4 look = glm::lookAt(glm::vec3(0, 12, 0), glm::vec3(0, 12, -1), glm::vec3(0, 1, 0));
    EXPECT_EQ(view->projection, projection);
    EXPECT_EQ(view->view, look);
    EXPECT_EQ(view->projectionView, projection * look);
    // The centre (2, 0, 2) follows the player at y 7. The camera at y 12 would fall in item y 1,
    // so the region is centred on the player.
    EXPECT_EQ(view->centre, GridItemPos(2, 0, 2));

    // NaN or an infinity in any camera field, or in the player's position, makes voxelFrameView
    // return nothing.
    for (float bad : {notANumber, inf, -inf}) {
        for (int field = 0; field < 6; ++field) {
            VoxelCameraInput c = camera;
            Gl::Point p = player;
            switch (field) {
            case 0:
                c.position.y = bad;
                break;
            case 1:
                c.front.x = bad;
                break;
            case 2:
                c.up.z = bad;
                break;
            case 3:
                c.fovDegrees = bad;
                break;
            case 4:
                c.aspectRatio = bad;
                break;
            case 5:
                p.x = bad;
                break;
            }
            EXPECT_FALSE(voxelFrameView(*world, c, p)) << "field " << field << " value " << bad;
        }
    }
    EXPECT_FALSE(viewCentre(*world, {0.0f, notANumber, 0.0f}));
}

// The walk draws what visiting every slot of the region would draw, in the
// same order, whatever the centre and radius.
TEST(VoxelPass, DrawsWhatTheFullRegionWalkDrawsInItsOrder) {
    auto world = makeTerrain();
    const WorldCatalog catalog;
    struct Case {
        GridItemPos centre;
        std::int32_t radius;
    };
    // The cases cover a radius reaching past the world, centres on the edge and outside it, and a
    // radius of zero.
    const Case cases[] = {{{2, 1, 2}, 1},  {{0, 0, 0}, 1}, {{3, 3, 1}, 2}, {{1, 0, 2}, 16},
                          {{-5, 0, 1}, 4}, {{9, 0, 9}, 2}, {{2, 2, 2}, 0}};
    for (const Case& c : cases) {
        std::size_t visited = 0;
        std::vector<VoxelInstance> opaque, water;
        // The reference walk skips null items, which lie outside the world, and counts hidden
        // items as visited without meshing them.
        for (GridRegionIterator it(world->getGrid(), c.centre, c.radius); !it.atEnd(); it.next()) {
            const GridItem* item = it.current();
            if (!item) {
                continue;
            }
            ++visited;
            if (item->isHidden()) {
                continue;
            }
            const GridItemMesh mesh = buildGridItemMesh(*world, catalog, it.position());
            opaque.insert(opaque.end(), mesh.opaque.begin(), mesh.opaque.end());
            water.insert(water.end(), mesh.translucent.begin(), mesh.translucent.end());
        }

        MeshCache cache(catalog);
        VoxelPass pass;
        for (std::uint64_t frame = 1; frame <= 2; ++frame) { // cold, then from the cache
            // The camera point affects only the water order, and here the water is checked only by
            // count and presence.
            const VoxelPassStats& stats = pass.collect(*world, cache, c.centre, c.radius, frame, {0, 20, 0});
            EXPECT_EQ(stats.visited, visited) << c.centre << " r " << c.radius;
            EXPECT_EQ(stats.opaqueInstances, opaque.size());
            EXPECT_EQ(stats.translucentInstances, water.size());
            Recorder drawn;
            pass.drawOpaque(drawn.sink());
            // Opaque instances must come out in exactly the walk's order, on the cold frame and on
            // the cached frame alike.
            EXPECT_EQ(drawn.instances, opaque) << c.centre << " r " << c.radius;
            EXPECT_EQ(pass.hasTranslucent(), !water.empty());
        }
    }
}

TEST(VoxelPass, HiddenGridItemsAreSkippedUntilTheirNeighbourhoodChanges) {
    auto world = makeSmallWorld();
    fillBlocks(*world, {-16, 0, -16}, {15, 31, 15}, BlockType::Rock); // every grid item full
    const WorldCatalog catalog;
    MeshCache cache(catalog);
    VoxelPass pass;
    const GridItemPos centre(1, 1, 1);
    cache.get(*world, {0, 0, 0}, 1); // a mesh looked up directly does not make its item visible
    // A radius of 3 around (1, 1, 1) reaches past the world, which is 4 items per side, so the
    // walk visits all 4³ = 64 items.
    EXPECT_EQ(pass.collect(*world, cache, centre, 3, 1, {0, 0, 0}).visited, 64u);
    EXPECT_EQ(pass.stats().drawn, 0u); // the grid's outside counts as closed

    // A hole in grid item (1, 0, 1) opens its six neighbours (not the item
    // itself, whose neighbours are still full).
    world->setBlock(BlockData(BlockPos(-1, 7, -1), BlockType::Empty));
    // The cache has to be told about the change, or the old meshes would keep being used.
    cache.invalidateAroundBlock(*world, {-1, 7, -1});
    pass.collect(*world, cache, centre, 3, 2, {0, 0, 0});
    // Of the hole's six neighbouring items, the one below y 0 lies outside the world, which leaves
    // five drawn.
    EXPECT_EQ(pass.stats().drawn, 5u);
    const GridItemMesh* above = cache.find({1, 1, 1});
    ASSERT_NE(above, nullptr);
    ASSERT_EQ(above->opaque.size(), 1u);
    // Only the block above the hole becomes visible, with every face hidden except its bottom,
    // which faces the hole.
    EXPECT_EQ(above->opaque[0].position, (std::array<float, 3>{-1.0f, 8.0f, -1.0f}));
    EXPECT_EQ(above->opaque[0].hiddenFaces, static_cast<float>(Face::all & ~Face::negY));
    EXPECT_EQ(cache.find({1, 0, 1}), nullptr);
}

TEST(VoxelPass, BatchesFlushEveryFiftyThousandInstances) {
    struct Case {
        std::vector<std::size_t> runs;
        std::vector<std::size_t> batches;
    };
    // Runs are joined and cut every 50000 instances, whatever their boundaries: {1, 50000} gives
    // 50000 and then 1. No runs give no batches.
    const Case cases[] = {
        {{70000, 30000, 20000}, {50000, 50000, 20000}},
        {{120000}, {50000, 50000, 20000}},
        {{50000}, {50000}},
        {{49999, 1}, {50000}},
        {{1, 50000}, {50000, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<VoxelInstance>> storage;
        std::vector<std::span<const VoxelInstance>> runs;
        std::vector<VoxelInstance> all;
        for (std::size_t n : c.runs) {
            std::vector<VoxelInstance> run(n);
            for (std::size_t i = 0; i < n; ++i) {
                run[i] = at(static_cast<float>(all.size() + i), 0.0f, 0.0f);
            }
            all.insert(all.end(), run.begin(), run.end());
            storage.push_back(std::move(run));
            // Each span points at an inner vector's heap buffer. The buffer survives when storage
            // grows and moves its elements, so earlier spans stay valid.
            runs.emplace_back(storage.back());
        }
        Recorder recorder;
        std::vector<std::span<const VoxelInstance>> scratch;
        // The return value is the number of batches; scratch is a caller-provided buffer for the
        // function to use.
        EXPECT_EQ(forEachInstanceBatch(runs, voxelBatchSize, scratch, recorder.sink()), c.batches.size());
        EXPECT_EQ(recorder.sizes, c.batches);
        EXPECT_EQ(recorder.instances, all);
    }
}

TEST(VoxelPass, WaterIsHandedOutFarthestFirst) {
    // Water pools at several heights and distances, many instances equally
    // far from the camera.
    auto world = makeSmallWorld();
    fillBlocks(*world, {-16, 0, -16}, {15, 0, 15}, BlockType::Rock);
    fillBlocks(*world, {-16, 1, -16}, {15, 1, 15}, BlockType::Water);
    // Rock from y 2 to 9 lifts a second pond to y 10, so water lies at two heights.
    fillBlocks(*world, {-4, 2, -4}, {4, 9, 4}, BlockType::Rock);
    fillBlocks(*world, {-2, 10, -2}, {2, 10, 2}, BlockType::Water);
    const WorldCatalog catalog;
    MeshCache cache(catalog);
    VoxelPass pass;
    const Gl::Point camera{0.25f, 14.0f, -3.0f};
    pass.collect(*world, cache, {2, 0, 2}, 4, 1, camera);
    ASSERT_GT(pass.stats().translucentInstances, 1000u);

    Recorder recorder;
    const std::size_t batches = pass.drawTranslucent(recorder.sink());
    // There are far fewer than 50000 water instances, so they fit in one batch.
    EXPECT_EQ(batches, 1u);
    ASSERT_EQ(recorder.instances.size(), pass.stats().translucentInstances);
    for (std::size_t i = 1; i < recorder.instances.size(); ++i) {
        // Only adjacent pairs are checked. No instance may be strictly farther than the one before
        // it, and equal distances may come in any order.
        EXPECT_FALSE(fartherFirst(camera, recorder.instances[i], recorder.instances[i - 1])) << i;
    }
    // Every water instance of the region, each once.
    std::vector<VoxelInstance> expected;
    // The centre (2, 0, 2) with radius 4 covers every item of the world, so all cached water
    // meshes are collected.
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            for (std::int32_t z = 0; z < 4; ++z) {
                if (const GridItemMesh* m = cache.find({x, y, z})) {
                    expected.insert(expected.end(), m->translucent.begin(), m->translucent.end());
                }
            }
        }
    }
    const auto byPosition = [](const VoxelInstance& a, const VoxelInstance& b) {
        // std::array compares element by element, so sorting both lists by position compares them
        // as multisets, whatever order they were in.
        return a.position < b.position;
    };
    std::vector<VoxelInstance> handed = recorder.instances;
    std::sort(handed.begin(), handed.end(), byPosition);
    std::sort(expected.begin(), expected.end(), byPosition);
    EXPECT_EQ(handed, expected);
}

TEST(VoxelPass, TheWaterOrderIsKeptOnlyWhileTheCameraAndTheWaterMeshesStay) {
    auto world = makeSmallWorld();
    fillBlocks(*world, {-16, 0, -16}, {15, 0, 15}, BlockType::Rock);
    fillBlocks(*world, {-16, 1, -16}, {15, 1, 15}, BlockType::Water);
    const WorldCatalog catalog;
    MeshCache cache(catalog);
    VoxelPass pass;
    std::uint64_t frame = 0;

    // Draws a frame from `camera` and checks that the water handed out is
    // exactly the water of the cached meshes, farthest first.
    const auto drawnFrom = [&](const Gl::Point& camera) {
        // Each call advances the frame number, so every draw counts as a new frame for the pass.
        pass.collect(*world, cache, {2, 0, 2}, 4, ++frame, camera);
        Recorder recorder;
        pass.drawTranslucent(recorder.sink());
        for (std::size_t i = 1; i < recorder.instances.size(); ++i) {
            EXPECT_FALSE(fartherFirst(camera, recorder.instances[i], recorder.instances[i - 1])) << i;
        }
        std::vector<VoxelInstance> expected;
        for (std::int32_t x = 0; x < 4; ++x) {
            for (std::int32_t z = 0; z < 4; ++z) {
                if (const GridItemMesh* m = cache.find({x, 0, z})) {
                    expected.insert(expected.end(), m->translucent.begin(), m->translucent.end());
                }
            }
        }
        const auto byPosition = [](const VoxelInstance& a, const VoxelInstance& b) {
            return a.position < b.position;
        };
        std::vector<VoxelInstance> handed = recorder.instances;
        std::sort(handed.begin(), handed.end(), byPosition);
        std::sort(expected.begin(), expected.end(), byPosition);
        EXPECT_EQ(handed, expected);
        return recorder.instances;
    };

    const Gl::Point camera{-7.5f, 6.0f, 3.25f};
    const std::vector<VoxelInstance> first = drawnFrom(camera);
    ASSERT_GT(first.size(), 500u);
    // With the camera and the meshes unchanged, the order must repeat exactly, including among
    // equally distant instances.
    EXPECT_EQ(drawnFrom(camera), first); // nothing changed: the same order

    // The pond loses a corner under the same camera: the order follows the
    // rebuilt meshes, not the last frame's.
    for (std::int32_t x = -16; x < -8; ++x) {
        for (std::int32_t z = -16; z < -8; ++z) {
            world->setBlock(BlockData(BlockPos(x, 1, z), BlockType::Empty));
            cache.invalidateAroundBlock(*world, BlockPos(x, 1, z));
        }
    }
    EXPECT_EQ(drawnFrom(camera).size(), first.size() - 64);

    // A step aside sorts again.
    const std::vector<VoxelInstance> moved = drawnFrom({7.5f, 6.0f, -3.25f});
    // The two cameras stand on opposite sides, so after re-sorting a different instance comes
    // first.
    EXPECT_NE(moved.front().position, drawnFrom(camera).front().position);
}

TEST(VoxelPass, FartherFirstSortsRandomListsLikeTheComparator) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coordinate(-300, 300);
    FartherFirstSorter sorter;
    // The sizes include the empty and single-element lists and one large enough to exercise the
    // sorter at scale. Heights from coordinate % 4 lie in -3..3, so many instances are equally far
    // from the camera.
    for (std::size_t n : {0u, 1u, 2u, 17u, 5000u}) {
        std::vector<VoxelInstance> list;
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(at(static_cast<float>(coordinate(random)),
                              static_cast<float>(coordinate(random) % 4),
                              static_cast<float>(coordinate(random))));
            list.back().opacity = static_cast<float>(i); // tells equal positions apart
        }
        const Gl::Point camera{0.5f, 1.5f, -7.25f};
        std::vector<VoxelInstance> sorted = list;
        sorter.sort(sorted, camera);
        // The sorter must agree with fartherFirst and keep every instance: the sorted tags match
        // the original tags as multisets.
        EXPECT_TRUE(
            std::is_sorted(sorted.begin(), sorted.end(), [&](const VoxelInstance& a, const VoxelInstance& b) {
                return fartherFirst(camera, a, b);
            }));
        std::vector<float> before, after;
        for (const auto& v : list) {
            before.push_back(v.opacity);
        }
        for (const auto& v : sorted) {
            after.push_back(v.opacity);
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << n;
    }
    // Distance 3 against distance 2 gives true. Two instances at distance 2 give false, so
    // fartherFirst is a strict order.
    EXPECT_TRUE(fartherFirst({0, 0, 0}, at(3, 0, 0), at(0, 2, 0)));
    EXPECT_FALSE(fartherFirst({0, 0, 0}, at(0, 0, 2), at(0, 2, 0))); // equally far
}

TEST(VoxelPass, AFrameWithoutWaterHandsOutNoWaterBatch) {
    auto world = makeTerrain();
    // Filling the pond with soil removes the only water in the terrain.
    fillBlocks(*world, {-6, 10, -6}, {-2, 10, -2}, BlockType::Soil);
    const WorldCatalog catalog;
    MeshCache cache(catalog);
    VoxelPass pass;
    pass.collect(*world, cache, {2, 1, 2}, 4, 1, {0, 30, 0});
    EXPECT_FALSE(pass.hasTranslucent());
    Recorder recorder;
    // The pass reports zero batches and never calls the sink.
    EXPECT_EQ(pass.drawTranslucent(recorder.sink()), 0u);
    EXPECT_TRUE(recorder.sizes.empty());
}

TEST(GridProcessedLine, WritesOnTheFirstVisitingFrameThenEveryThousandth) {
    std::ostringstream out;
    GridProcessedLine line(out);
    // Frames that visit no items are neither written nor counted.
    line.record(0, 0); // visits nothing: not counted
    line.record(3, 1);
    // The printed value is this frame's processed share as a percentage: 1 of 3 gives 33.3333.
    EXPECT_EQ(out.str(), "grid processed % 33.3333\n");
    for (int i = 0; i < 999; ++i) {
        line.record(4, 4);
        line.record(0, 0);
    }
    EXPECT_EQ(out.str(), "grid processed % 33.3333\n");
    // This is the 1001st counting frame, 1000 after the first write, so it writes its own 2 of 8
    // as 25; earlier frames are not averaged in.
    line.record(8, 2);
    EXPECT_EQ(out.str(), "grid processed % 33.3333\ngrid processed % 25\n");
}
