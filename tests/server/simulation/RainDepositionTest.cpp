/*
 * Tests RainDeposition on small and flat test worlds. depositDrop puts one drop's water on the top
 * block of a column: it fills crops and water up to 255, places new water above solid ground, and
 * reports each changed block through an optional callback. deposit turns a drops-per-second rate
 * into whole drops, keeping the fractional carry between calls. It caps the drops by a maximum and
 * by the water available, and spreads them over seeded random positions in a disc around each
 * centre. A glibc-only test checks that the project's random draws match the standard
 * distributions for the same engine and seed.
 */
#include "server/simulation/RainDeposition.h"

#include "core/World.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

using namespace Mossgrid;
using Mossgrid::Test::makeFlatWorld;
using Mossgrid::Test::makeSmallWorld;

namespace {

// A block at (x, y, z) with the given type, quantity and moisture.
BlockData block(std::int32_t x, std::int32_t y, std::int32_t z, BlockType type, std::uint8_t quantity,
                std::uint8_t moisture) {
    BlockData b(BlockPos{x, y, z}, type);
    b.setQuantity(quantity);
    b.setMoisture(moisture);
    return b;
}

// A request with the disc radius, drops per second, water per drop, maximum drops per call, and
// total water available.
RainRequest request(std::int32_t radius, double perSecond, std::uint8_t quantity, std::uint64_t maximum,
                    std::uint64_t water) {
    return RainRequest{radius, perSecond, quantity, maximum, water};
}

} // namespace

#ifdef __GLIBCXX__
// Our draws must reproduce the standard library's on the platform we ship on.
TEST(RandomDraws, MatchTheStandardDistributionsHere) {
    // Both engines share one seed and are drawn in the same sequence, so any difference in how
    // many engine values a draw uses shows up in later rounds. The ranges include a single value,
    // full int32 and beyond 2^62.
    RandomEngine ours(1337);
    std::mt19937_64 theirs(1337);
    const std::pair<std::int64_t, std::int64_t> ranges[] = {
        {0, 0},       {-5, 5},
        {0, 1},       {-2147483647, 2147483647},
        {3, 1000003}, {0, (std::int64_t{1} << 62) + 12345}};
    for (int round = 0; round < 200; ++round) {
        for (const auto& [lo, hi] : ranges) {
            ASSERT_EQ(drawUniformInteger(ours, lo, hi),
                      std::uniform_int_distribution<std::int64_t>(lo, hi)(theirs))
                << lo << ".." << hi;
        }
        ASSERT_EQ(drawUniformReal(ours, -3.0, 7.5),
                  std::uniform_real_distribution<double>(-3.0, 7.5)(theirs));
        ASSERT_EQ(drawUnit(ours), std::uniform_real_distribution<double>(0.0, 1.0)(theirs));
    }
}
#endif

TEST(RainDeposition, DropsOnTheTopBlockOfEachColumnKind) {
    auto world = makeSmallWorld();
    // Each column's top block sets up one case below: crops and water near or at the 255 cap, bare
    // rock and grass, soil at y 0, rock at y 31, and a crop standing on water.
    world->setBlock(block(0, 3, 0, BlockType::Crop, 1, 253));
    world->setBlock(block(1, 3, 0, BlockType::Crop, 1, 255));
    world->setBlock(block(2, 3, 0, BlockType::Water, 250, 250));
    world->setBlock(block(3, 3, 0, BlockType::Water, 255, 255));
    world->setBlock(block(4, 3, 0, BlockType::Rock, 0, 0));
    world->setBlock(block(5, 7, 0, BlockType::Grass, 0, 3));
    world->setBlock(block(5, 2, 0, BlockType::Rock, 0, 0)); // below the grass
    world->setBlock(block(6, 0, 0, BlockType::Soil, 0, 9));
    world->setBlock(block(7, 31, 0, BlockType::Rock, 0, 0)); // top at maximum y - 1
    world->setBlock(block(9, 4, 0, BlockType::Crop, 1, 0));
    world->setBlock(block(9, 3, 0, BlockType::Water, 100, 100)); // under the crop

    struct Case {
        std::int32_t x, z;
        std::uint8_t quantity;
        std::uint8_t placed;
        BlockData after; // the changed block; unset position when nothing changes
    };
    // A crop at 253 takes only 2 of 4, and water at 250 takes 5 of 8. Full blocks take nothing.
    // Solid tops get a new water block one above, unless the top is at y 31. In column 9 the crop
    // on top receives the moisture, not the water under it.
    const Case cases[] = {
        {0, 0, 4, 2, block(0, 3, 0, BlockType::Crop, 1, 255)},
        {1, 0, 4, 0, {}},
        {2, 0, 8, 5, block(2, 3, 0, BlockType::Water, 255, 255)},
        {3, 0, 8, 0, {}},
        {4, 0, 4, 4, block(4, 4, 0, BlockType::Water, 4, 4)},
        {5, 0, 6, 6, block(5, 8, 0, BlockType::Water, 6, 6)},
        {6, 0, 4, 4, block(6, 1, 0, BlockType::Water, 4, 4)},
        {7, 0, 4, 0, {}},
        {8, 0, 4, 0, {}},   // empty column
        {16, 0, 4, 0, {}},  // outside (maximum exclusive)
        {0, -17, 4, 0, {}}, // outside
        {9, 0, 4, 4, block(9, 4, 0, BlockType::Crop, 1, 4)},
    };
    RainDeposition rain(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.x << ", " << c.z);
        std::vector<BlockData> reported;
        const std::uint8_t placed = rain.depositDrop(*world, c.x, c.z, c.quantity,
                                                     [&](const BlockData& b) { reported.push_back(b); });
        EXPECT_EQ(placed, c.placed);
        if (c.placed == 0) {
            EXPECT_TRUE(reported.empty());
            continue;
        }
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].position, c.after.position);
        EXPECT_EQ(reported[0].type(), c.after.type());
        EXPECT_EQ(reported[0].quantity(), c.after.quantity());
        EXPECT_EQ(reported[0].moisture(), c.after.moisture());
        EXPECT_EQ(world->getBlock(c.after.position), reported[0]);
    }
    // An empty callback is allowed.
    EXPECT_EQ(rain.depositDrop(*world, 4, 0, 4, {}), 4);
}

// 16 drops per second × 0.05 s adds 0.8 per tick. Tick 0 carries 0.8 with no drop; tick 1 reaches
// 1.6, drops one and carries 0.6. Twenty ticks give 16 drops of 4 on the centre, 64 in all.
TEST(RainDeposition, RateCarryAndMaximum) {
    auto world = makeFlatWorld();
    RainDeposition rain(7);
    // 16 per second at 20 ticks per second: 0, 1, 1, 1, 1, 0, ...
    std::uint64_t drops = 0;
    for (int tick = 0; tick < 20; ++tick) {
        const auto result =
            rain.deposit(*world, {{0.2f, 0.0f, -0.4f}}, request(0, 16.0, 4, 64, 10000), 0.05, {});
        if (tick == 0) {
            EXPECT_EQ(result, RainDepositionResult{});
            EXPECT_DOUBLE_EQ(rain.carry(), 0.8);
        }
        if (tick == 1) {
            EXPECT_EQ(result, (RainDepositionResult{1, 1, 4}));
            EXPECT_NEAR(rain.carry(), 0.6, 1e-12);
        }
        drops += result.attempts;
    }
    EXPECT_EQ(drops, 16u);
    EXPECT_EQ(world->getBlock({0, 1, 0}).quantity(), 64); // radius 0: all on the centre

    RainDeposition heavy(7);
    // 100 drops are owed but at most 64 fall, so 36 carry over. Then 36 + 50 = 86, 64 fall and 22
    // remain.
    EXPECT_EQ(heavy.deposit(*world, {{0, 0, 0}}, request(3, 100.0, 1, 64, 10000), 1.0, {}).attempts, 64u);
    EXPECT_DOUBLE_EQ(heavy.carry(), 36.0);
    EXPECT_EQ(heavy.deposit(*world, {{0, 0, 0}}, request(3, 100.0, 1, 64, 10000), 0.5, {}).attempts, 64u);
    EXPECT_DOUBLE_EQ(heavy.carry(), 22.0);

    // Calls that cannot rain leave the carry alone.
    const std::vector<Gl::Point> one{{0, 0, 0}};
    // No centres, a rate at or below 0, zero water per drop, a zero maximum, no water left, or a
    // dt of zero, negative or NaN all return an empty result.
    const std::pair<std::vector<Gl::Point>, std::pair<RainRequest, double>> idle[] = {
        {{}, {request(3, 100, 1, 64, 100), 1.0}},
        {one, {request(3, 0, 1, 64, 100), 1.0}},
        {one, {request(3, -5, 1, 64, 100), 1.0}},
        {one, {request(3, 100, 0, 64, 100), 1.0}},
        {one, {request(3, 100, 1, 0, 100), 1.0}},
        {one, {request(3, 100, 1, 64, 0), 1.0}},
        {one, {request(3, 100, 1, 64, 100), 0.0}},
        {one, {request(3, 100, 1, 64, 100), -1.0}},
        {one, {request(3, 100, 1, 64, 100), std::numeric_limits<double>::quiet_NaN()}},
    };
    for (const auto& [centres, call] : idle) {
        EXPECT_EQ(heavy.deposit(*world, centres, call.first, call.second, {}), RainDepositionResult{});
        EXPECT_DOUBLE_EQ(heavy.carry(), 22.0);
    }
}

TEST(RainDeposition, LastDropCarriesWhatIsLeft) {
    auto world = makeFlatWorld();
    RainDeposition rain(3);
    const auto result = rain.deposit(*world, {{0, 0, 0}}, request(0, 10.0, 4, 64, 3), 1.0, {});
    // Results read as attempts, landed drops and water used. Only 3 water remains, so the single
    // drop carries 3 instead of 4.
    EXPECT_EQ(result, (RainDepositionResult{1, 1, 3}));
    EXPECT_EQ(world->getBlock({0, 1, 0}).quantity(), 3);

    // Failed drops count as attempts and use no water.
    world->setBlock(block(0, 1, 0, BlockType::Water, 255, 255));
    // The target is full: all 5 attempts fail and use no water.
    EXPECT_EQ(rain.deposit(*world, {{0, 0, 0}}, request(0, 5.0, 4, 64, 100), 1.0, {}),
              (RainDepositionResult{5, 0, 0}));
}

TEST(RainDeposition, DropsFallInsideTheDiscAndRepeatWithTheSeed) {
    // Runs 200 drops of 1 water over one second on a flat world and returns where each landed.
    const auto run = [](std::uint64_t seed, std::int32_t radius, std::vector<Gl::Point> centres) {
        auto world = makeFlatWorld();
        RainDeposition rain(seed);
        std::vector<BlockPos> landed;
        rain.deposit(*world, centres, request(radius, 200.0, 1, 200, 1000), 1.0,
                     [&](const BlockData& b) { landed.push_back(b.position); });
        return landed;
    };
    const auto first = run(99, 5, {{2.5f, 0, -3.5f}});
    ASSERT_EQ(first.size(), 200u);
    std::set<std::pair<int, int>> cells;
    for (const BlockPos& p : first) {
        // The centre rounds half away from zero to (3, -4).
        EXPECT_LE((p.x - 3) * (p.x - 3) + (p.z + 4) * (p.z + 4), 25) << p;
        cells.insert({p.x, p.z});
    }
    EXPECT_GT(cells.size(), 40u); // spread over the disc's 81 cells
    EXPECT_EQ(run(99, 5, {{2.5f, 0, -3.5f}}), first);
    EXPECT_NE(run(100, 5, {{2.5f, 0, -3.5f}}), first);

    // A radius of 0 or below puts every drop on the centre cell, (-2.5, 0.49) rounding to (-3, 0).
    for (std::int32_t radius : {0, -4}) {
        for (const BlockPos& p : run(5, radius, {{-2.5f, 0, 0.49f}})) {
            EXPECT_EQ(p.x, -3);
            EXPECT_EQ(p.z, 0);
        }
    }

    // Several centres are all used.
    std::set<std::int32_t> xs;
    for (const BlockPos& p : run(8, 0, {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}})) {
        xs.insert(p.x);
    }
    EXPECT_EQ(xs, (std::set<std::int32_t>{-10, 0, 10}));

    // A huge radius is cut to the world's width: many drops still land.
    EXPECT_GT(run(11, std::numeric_limits<std::int32_t>::max(), {{0, 0, 0}}).size(), 20u);
}
