/*
 * Checks raycastBlocks, which samples points along a ray at fixed steps up to a reach. It reports
 * the first non-empty cell, the cell before it for placing a block, and the face normal between
 * the two. Sample points round to cells half away from zero. The tests use a small world and the
 * build reach and step unless a case gives its own.
 */
#include "client/play/Raycast.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using Mossgrid::BlockData;
using Mossgrid::BlockPos;
using Mossgrid::BlockType;
using Mossgrid::Client::raycastBlocks;
using Mossgrid::Client::RaycastResult;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeSmallWorld;

namespace {

// The small world: x and z from -16 to 15, y from 0 to 31.
RaycastResult cast(const Mossgrid::World& world, Gl::Point origin, Gl::Vector direction) {
    // Every test except the unusable-ray one goes through here, so their distances are measured
    // against the build reach and step.
    return raycastBlocks(world, origin, direction, Mossgrid::Client::buildReach,
                         Mossgrid::Client::buildRayStep);
}

TEST(Raycast, SampleCellsRoundHalvesAwayFromZero) {
    auto world = makeSmallWorld();
    fillBlocks(*world, {-4, 5, -4}, {4, 5, 4}, BlockType::Rock);
    struct Case {
        float x;
        float z;
        BlockPos hit;
    };
    // Each cell is the coordinate rounded half away from zero: 0.5 goes to 1, -0.5 to -1, 0.49 and
    // -0.49 to 0, -3.51 to -4 and 3.49 to 3. Falling from y 12 onto the rock layer at y 5 always
    // hits from above, so the placing cell is at y 6 and the normal is +y.
    const std::vector<Case> cases{
        {0.5f, 0.0f, {1, 5, 0}},     {-0.5f, 0.0f, {-1, 5, 0}}, {0.49f, 0.0f, {0, 5, 0}},
        {-0.49f, 0.0f, {0, 5, 0}},   {1.5f, -2.5f, {2, 5, -3}}, {-2.5f, 2.5f, {-3, 5, 3}},
        {-3.51f, 3.49f, {-4, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
        const RaycastResult r = cast(*world, {c.x, 12.0f, c.z}, {0, -1, 0});
        ASSERT_TRUE(r.hit);
        EXPECT_EQ(r.hitBlock, c.hit);
        EXPECT_EQ(r.placeBlock, (BlockPos{c.hit.x, 6, c.hit.z}));
        EXPECT_EQ(r.normal, (BlockPos{0, 1, 0}));
    }
}

TEST(Raycast, FaceNormalsPointBackAtTheEye) {
    auto world = makeSmallWorld();
    world->setBlock(BlockData({0, 10, 0}, BlockType::Grass));
    struct Case {
        Gl::Point origin;
        Gl::Vector direction;
        BlockPos normal;
    };
    // Each ray reaches the grass block from a different side. The normal is the unit step from the
    // hit cell back toward the eye, and placeBlock is that neighbour. The last direction has
    // length 3, so rays need not be unit length.
    const std::vector<Case> cases{
        {{-5, 10, 0}, {1, 0, 0}, {-1, 0, 0}}, {{5, 10, 0}, {-1, 0, 0}, {1, 0, 0}},
        {{0, 15, 0}, {0, -1, 0}, {0, 1, 0}},  {{0, 5, 0}, {0, 1, 0}, {0, -1, 0}},
        {{0, 10, -5}, {0, 0, 1}, {0, 0, -1}}, {{0, 10, 5}, {0, 0, -3}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin);
        const RaycastResult r = cast(*world, c.origin, c.direction);
        ASSERT_TRUE(r.hit);
        EXPECT_EQ(r.hitBlock, (BlockPos{0, 10, 0}));
        EXPECT_EQ(r.normal, c.normal);
        EXPECT_EQ(r.placeBlock, (BlockPos{c.normal.x, 10 + c.normal.y, c.normal.z}));
        EXPECT_EQ(r.block, world->getBlock({0, 10, 0}));
        EXPECT_EQ(r.block.type(), BlockType::Grass);
    }
}

TEST(Raycast, CrossingAnEdgeBetweenSamplesGivesADiagonalNormal) {
    auto world = makeSmallWorld();
    world->setBlock(BlockData({1, 4, 0}, BlockType::Rock));
    // The ray crosses x = 0.5 and y = 4.5 between the same two samples.
    const RaycastResult r = cast(*world, {0, 5, 0}, {1, -1, 0});
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.hitBlock, (BlockPos{1, 4, 0}));
    EXPECT_EQ(r.placeBlock, (BlockPos{0, 5, 0}));
    EXPECT_EQ(r.normal, (BlockPos{-1, 1, 0}));
}

TEST(Raycast, AnEyeInsideABlockHitsItWithAZeroNormal) {
    auto world = makeSmallWorld();
    world->setBlock(BlockData({2, 10, -3}, BlockType::Soil));
    // (2.2, 9.7, -3.4) rounds to the soil cell (2, 10, -3), so the first sample already hits and
    // there is no earlier cell to give a normal.
    const RaycastResult r = cast(*world, {2.2f, 9.7f, -3.4f}, {0, 1, 0});
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.hitBlock, (BlockPos{2, 10, -3}));
    EXPECT_EQ(r.placeBlock, r.hitBlock);
    EXPECT_EQ(r.normal, (BlockPos{}));
}

// The bounds are half-open: the lowest cell of each axis lies inside, the
// cell at the upper limit outside, so an empty in-world cell is seen before
// a border block only when the ray enters from below.
TEST(Raycast, CellsOutsideTheHalfOpenBoundsAreNoPlacementCells) {
    struct Case {
        const char* name;
        Gl::Point origin;
        Gl::Vector direction;
        BlockPos block;
        BlockPos normal;
    };
    // For the eye at x 18 moving toward -x, the cell before the rock at 15 is 16, which lies
    // outside, so the normal is zero. From x -18, the cell before -15 is -16, which lies inside,
    // so the normal is -x. The y cases mirror this with cells 32 and 0.
    const std::vector<Case> cases{
        {"from above x", {18, 10, 0}, {-1, 0, 0}, {15, 10, 0}, {0, 0, 0}},
        {"from below x", {-18, 10, 0}, {1, 0, 0}, {-15, 10, 0}, {-1, 0, 0}},
        {"from above y", {0, 34, 0}, {0, -1, 0}, {0, 31, 0}, {0, 0, 0}},
        {"from below y", {0, -2, 0}, {0, 1, 0}, {0, 1, 0}, {0, -1, 0}},
        {"from above z", {0, 10, 18}, {0, 0, -1}, {0, 10, 15}, {0, 0, 0}},
        {"from below z", {0, 10, -18}, {0, 0, 1}, {0, 10, -15}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = makeSmallWorld();
        world->setBlock(BlockData(c.block, BlockType::Rock));
        const RaycastResult r = cast(*world, c.origin, c.direction);
        ASSERT_TRUE(r.hit);
        EXPECT_EQ(r.hitBlock, c.block);
        EXPECT_EQ(r.normal, c.normal);
    }
}

TEST(Raycast, ReachesEighteenBlocks) {
    auto world = makeSmallWorld();
    world->setBlock(BlockData({3, 10, 0}, BlockType::Rock));
    // Cell 3 begins at x 2.5, which is 17.5 from the eye at -15, so it is within reach. Cell 4
    // begins at 3.5, 18.5 away, so the ray ends before reaching it.
    EXPECT_TRUE(cast(*world, {-15, 10, 0}, {1, 0, 0}).hit);

    world->setBlock(BlockData({3, 10, 0}, BlockType::Empty));
    world->setBlock(BlockData({4, 10, 0}, BlockType::Rock));
    // A miss compares equal to a default-built result, so no field carries anything from the
    // samples.
    EXPECT_EQ(cast(*world, {-15, 10, 0}, {1, 0, 0}), RaycastResult{});
}

TEST(Raycast, UnusableRaysHitNothing) {
    auto world = makeSmallWorld();
    // Every cell is rock, so any sample taken inside the world would hit. A default result in
    // every case means no sample was reported as a hit.
    fillBlocks(*world, {-16, 0, -16}, {15, 31, 15}, BlockType::Rock);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Gl::Point origin;
        Gl::Vector direction;
        float maxDistance;
        float step;
    };
    const std::vector<Case> cases{
        {"NaN eye", {nan, 10, 0}, {1, 0, 0}, 18, 0.05f},
        {"infinite eye", {0, inf, 0}, {0, -1, 0}, 18, 0.05f},
        {"eye beyond the integer range", {3e9f, 10, 0}, {-1, 0, 0}, 18, 0.05f},
        {"zero direction", {0, 10, 0}, {0, 0, 0}, 18, 0.05f},
        {"NaN direction", {0, 10, 0}, {0, nan, 0}, 18, 0.05f},
        {"infinite direction", {0, 10, 0}, {inf, 0, 0}, 18, 0.05f},
        {"zero step", {0, 10, 0}, {1, 0, 0}, 18, 0},
        {"negative step", {0, 10, 0}, {1, 0, 0}, 18, -0.05f},
        {"NaN step", {0, 10, 0}, {1, 0, 0}, 18, nan},
        {"zero distance", {0, 10, 0}, {1, 0, 0}, 0, 0.05f},
        {"NaN distance", {0, 10, 0}, {1, 0, 0}, nan, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raycastBlocks(*world, c.origin, c.direction, c.maxDistance, c.step), RaycastResult{});
    }
}

} // namespace
