#include "core/MaterialSimulation.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "core/WorldCatalog.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace Mossgrid {
namespace {

using Mossgrid::Test::fillBlocks;

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

BlockData makeBlock(const BlockPos& p, BlockType t, int quantity, int moisture) {
    BlockData b(p, t);
    b.setQuantity(static_cast<std::uint8_t>(quantity));
    b.setMoisture(static_cast<std::uint8_t>(moisture));
    return b;
}

// A flat rock floor at y = 0 in the 32-block test world, a simulation and
// the record of everything the callbacks reported.
class MaterialSimulationTest : public ::testing::Test {
protected:
    std::unique_ptr<World> world = Mossgrid::Test::makeFlatWorld(0, BlockType::Rock);
    WorldCatalog catalog;
    MaterialSimulation sim;
    std::vector<BlockData> changed;
    std::map<BlockPos, int> evaporated;
    long evaporatedTotal = 0;

    void put(const BlockPos& p, BlockType t, int quantity = -1, int moisture = -1) {
        BlockData b(p, t);
        if (quantity >= 0) {
            b.setQuantity(static_cast<std::uint8_t>(quantity));
        }
        if (moisture >= 0) {
            b.setMoisture(static_cast<std::uint8_t>(moisture));
        }
        world->setBlock(b);
    }
    void water(const BlockPos& p, int quantity) { put(p, BlockType::Water, quantity, quantity); }
    BlockData at(const BlockPos& p) const { return world->getBlock(p); }

    void step(double dt, std::size_t maxBlocks = unlimited) {
        sim.step(
            *world, [this](const BlockData& b) { changed.push_back(b); }, dt, catalog, maxBlocks,
            [this](const BlockPos& p, std::int32_t amount) {
                evaporated[p] += amount;
                evaporatedTotal += amount;
            });
    }

    // Water held anywhere: fluid quantities plus the moisture of moist
    // blocks and plants. With the evaporated units it never changes.
    long totalWater() const {
        long sum = 0;
        const BlockPos lo = world->getMinLimits(), hi = world->getMaxLimits();
        for (int y = lo.y; y < hi.y; ++y) {
            for (int x = lo.x; x < hi.x; ++x) {
                for (int z = lo.z; z < hi.z; ++z) {
                    const BlockData b = world->getBlock({x, y, z});
                    const WorldClass& c = catalog.get(b.type());
                    if (c.hasFluid()) {
                        sum += b.quantity();
                        EXPECT_EQ(b.quantity(), b.moisture()) << b;
                    } else if (c.hasMoisture() || c.hasPlant()) {
                        sum += b.moisture();
                    }
                }
            }
        }
        return sum;
    }

    // Steps until the active set is empty; returns the number of steps, or
    // -1 when it is still busy after maxSteps. Checks conservation as it goes.
    int runUntilSettled(int maxSteps, double dt = 0.05) {
        const long before = totalWater() + evaporatedTotal;
        for (int i = 1; i <= maxSteps; ++i) {
            step(dt);
            EXPECT_EQ(totalWater() + evaporatedTotal, before) << "after step " << i;
            if (sim.activeCount() == 0) {
                return i;
            }
        }
        return -1;
    }
};

TEST_F(MaterialSimulationTest, FullWaterFallsIntoEmptyCellInOneStep) {
    water({0, 5, 0}, 255);
    // The owners wake regions from inside the callback: that must not deadlock.
    sim.activateRegion({0, 5, 0}, 0);
    sim.step(
        *world,
        [this](const BlockData& b) {
            changed.push_back(b);
            sim.activateRegion(b.position, 0);
        },
        0.05, catalog, unlimited);

    EXPECT_EQ(at({0, 4, 0}), makeBlock({0, 4, 0}, BlockType::Water, 255, 255));
    EXPECT_EQ(at({0, 5, 0}).word, 0u);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].position, (BlockPos{0, 4, 0}));
    EXPECT_EQ(changed[1], BlockData(BlockPos{0, 5, 0}, BlockType::Empty));
    for (const BlockPos& p : {BlockPos{0, 4, 0}, BlockPos{1, 4, 0}, BlockPos{-1, 4, 0}, BlockPos{0, 5, 0},
                              BlockPos{0, 3, 0}, BlockPos{0, 4, 1}, BlockPos{0, 4, -1}}) {
        EXPECT_TRUE(sim.isActive(p)) << p;
    }
}

TEST_F(MaterialSimulationTest, WaterFallsThroughActiveCellsInOneStep) {
    water({3, 5, 3}, 255);
    sim.activateRegion({3, 5, 3}, 4);
    step(0.05);
    // Worked top down, each cell reads the world afresh: down to the floor,
    // where it starts to spread in the same step.
    for (int y = 2; y <= 5; ++y) {
        EXPECT_TRUE(at({3, y, 3}).isEmpty()) << y;
    }
    EXPECT_EQ(at({3, 1, 3}).type(), BlockType::Water);
    EXPECT_EQ(totalWater(), 255);
}

// A full cell on rock shares with its four empty sides: 62, 62, 62 and 61,
// keeping 8. Which side gets 61 depends on the cell's preferred direction.
TEST_F(MaterialSimulationTest, FullCellOnRockSpreadsToFourEmptySides) {
    struct Case {
        BlockPos p;
        BlockPos last; // the side visited last
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 1, -1}},    // start x + 1
        {{1, 1, 0}, {2, 1, 0}},     // start x - 1
        {{0, 1, 1}, {-1, 1, 1}},    // start z + 1
        {{1, 1, 1}, {1, 1, 2}},     // start z - 1
        {{-5, 1, -7}, {-4, 1, -7}}, // two's complement: (-5 ^ -14) & 3 = 1
    };
    for (const Case& c : cases) {
        auto fresh = Mossgrid::Test::makeFlatWorld();
        world.swap(fresh);
        sim.reset();
        water(c.p, 255);
        sim.activateRegion(c.p, 0);
        const long before = totalWater();
        step(0.05);

        EXPECT_EQ(at(c.p).quantity(), 8) << c.p;
        const BlockPos sides[] = {
            {c.p.x + 1, 1, c.p.z}, {c.p.x - 1, 1, c.p.z}, {c.p.x, 1, c.p.z + 1}, {c.p.x, 1, c.p.z - 1}};
        for (const BlockPos& s : sides) {
            EXPECT_EQ(at(s), makeBlock(s, BlockType::Water, s == c.last ? 61 : 62, s == c.last ? 61 : 62))
                << c.p << " side " << s;
        }
        EXPECT_EQ(totalWater(), before);
    }
}

TEST_F(MaterialSimulationTest, DriestSideIsServedFirst) {
    // Visiting order from (0, 1, 0) is x+1, x-1, z+1, z-1; the wet x+1 goes last.
    water({0, 1, 0}, 255);
    water({1, 1, 0}, 20);
    sim.activateRegion({0, 1, 0}, 0);
    step(0.05);
    EXPECT_EQ(at({-1, 1, 0}).quantity(), 62);
    EXPECT_EQ(at({0, 1, 1}).quantity(), 62);
    EXPECT_EQ(at({0, 1, -1}).quantity(), 62);
    // 61 would be its share; it stops below the giver's 69.
    EXPECT_EQ(at({1, 1, 0}).quantity(), 20 + 48);
    EXPECT_EQ(at({0, 1, 0}).quantity(), 21);
}

TEST_F(MaterialSimulationTest, ShallowWaterOnRockStaysAndGoesInactive) {
    struct Case {
        int quantity;
        int kept;
        int share;
    };
    // 16 has no candidates; 17 has, but no gap beyond the minimum difference to share.
    for (const Case& c : {Case{16, 16, 0}, Case{17, 17, 0}, Case{40, 8, 8}}) {
        auto fresh = Mossgrid::Test::makeFlatWorld();
        world.swap(fresh);
        sim.reset();
        water({0, 1, 0}, c.quantity);
        sim.activateRegion({0, 1, 0}, 0);
        step(0.05);
        EXPECT_EQ(at({0, 1, 0}).quantity(), c.kept) << c.quantity;
        EXPECT_EQ(at({1, 1, 0}).quantity(), c.share) << c.quantity;
        EXPECT_EQ(at({0, 1, -1}).quantity(), c.share) << c.quantity;
        EXPECT_EQ(sim.activeCount() == 0, c.share == 0) << c.quantity;
    }
}

TEST_F(MaterialSimulationTest, WaterOnWaterSharesWithoutReserveButNeverSwaps) {
    // A one-wide channel on a full water layer, walled in by rock.
    fillBlocks(*world, {-1, 1, -1}, {2, 2, 1}, BlockType::Rock);
    water({0, 1, 0}, 255);
    water({1, 1, 0}, 255);
    put({0, 2, 0}, BlockType::Empty);
    put({1, 2, 0}, BlockType::Empty);
    water({0, 2, 0}, 255);
    sim.activateRegion({0, 2, 0}, 0);
    step(0.05);
    // The whole surplus would be 255 and come straight back next step.
    EXPECT_EQ(at({0, 2, 0}).quantity(), 128);
    EXPECT_EQ(at({1, 2, 0}).quantity(), 127);
    EXPECT_GT(runUntilSettled(10), 0);
    EXPECT_EQ(at({0, 2, 0}).quantity(), 128);
}

TEST_F(MaterialSimulationTest, ClosedTroughOnRockSettles) {
    // A 1 x 12 trough with rock walls, uneven water in it.
    fillBlocks(*world, {-7, 1, -1}, {6, 1, 1}, BlockType::Rock);
    const int levels[12] = {255, 200, 0, 100, 80, 255, 17, 9, 0, 250, 30, 120};
    for (int i = 0; i < 12; ++i) {
        put({-6 + i, 1, 0}, BlockType::Empty);
        if (levels[i] > 0) {
            water({-6 + i, 1, 0}, levels[i]);
        }
    }
    sim.activateRegion({0, 1, 0}, 8);
    const int steps = runUntilSettled(500);
    EXPECT_GT(steps, 0) << "trough still active";
    // Settled means nothing left that the rule would move.
    for (int x = -6; x < 5; ++x) {
        const int a = at({x, 1, 0}).quantity(), b = at({x + 1, 1, 0}).quantity();
        EXPECT_LE(std::abs(a - b), 17) << x;
    }
}

TEST_F(MaterialSimulationTest, WaterSurfaceInPoolSettles) {
    // A 6 x 6 pool two deep: the lower layer full, the surface very uneven.
    fillBlocks(*world, {-4, 1, -4}, {3, 3, 3}, BlockType::Rock);
    fillBlocks(*world, {-3, 1, -3}, {2, 3, 2}, BlockType::Empty);
    for (int x = -3; x <= 2; ++x) {
        for (int z = -3; z <= 2; ++z) {
            water({x, 1, z}, 255);
            const int q = ((x * 7 + z * 13) & 3) == 0 ? 255 : ((x + z) & 1 ? 40 : 0);
            if (q > 0) {
                water({x, 2, z}, q);
            }
        }
    }
    // And a block dropped from above.
    water({0, 5, 0}, 255);
    sim.activateRegion({0, 2, 0}, 5);
    const int steps = runUntilSettled(2000);
    EXPECT_GT(steps, 0) << "surface still active";
    for (int x = -3; x <= 2; ++x) {
        EXPECT_EQ(at({x, 1, 0}).quantity(), 255);
    }
}

TEST_F(MaterialSimulationTest, WaterDripsIntoCropAndNeverFlowsIntoIt) {
    fillBlocks(*world, {-1, 2, -1}, {1, 2, 1}, BlockType::Rock); // walls around the water
    put({0, 1, 0}, BlockType::Crop, 1, 200);
    put({0, 2, 0}, BlockType::Empty);
    water({0, 2, 0}, 255);
    sim.activateRegion({0, 2, 0}, 0);
    step(0.05);
    EXPECT_EQ(at({0, 1, 0}).type(), BlockType::Crop);
    EXPECT_EQ(at({0, 1, 0}).moisture(), 255);
    EXPECT_EQ(at({0, 2, 0}).quantity(), 200);
    EXPECT_TRUE(sim.isActive({0, 1, 0}));
    EXPECT_TRUE(sim.isActive({0, 2, 0}));

    // The crop is full now: the walled-in water has nowhere to go.
    changed.clear();
    step(0.05);
    step(0.05);
    EXPECT_EQ(at({0, 2, 0}).quantity(), 200);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(sim.activeCount(), 0u);
}

// Soil beside one full, walled-in water cell.
class AbsorptionTest : public MaterialSimulationTest {
protected:
    const BlockPos soil{0, 1, 0};
    const BlockPos pond{1, 1, 0};

    void SetUp() override {
        fillBlocks(*world, {1, 1, -1}, {2, 1, 1}, BlockType::Rock);
        put(soil, BlockType::Soil);
        put(pond, BlockType::Empty);
        water(pond, 255);
        sim.activateRegion(soil, 1);
    }
};

TEST_F(AbsorptionTest, SoilAbsorbsOnlyWhenASecondCompletes) {
    for (int i = 0; i < 3; ++i) {
        step(0.25);
        EXPECT_EQ(at(soil).moisture(), 0);
        EXPECT_TRUE(sim.isActive(soil));
    }
    step(0.25);
    // 255 * 2/45 = 11.33: 11 units now, a third of a unit carried over.
    EXPECT_EQ(at(soil).moisture(), 11);
    EXPECT_EQ(at(soil).absorptionAccumulator(), 85);
    EXPECT_EQ(at(pond), makeBlock(pond, BlockType::Water, 244, 244));
    // The second second: 244 * 2/45 + 1/3 = 11.18.
    for (int i = 0; i < 4; ++i) {
        step(0.25);
    }
    EXPECT_EQ(at(soil).moisture(), 22);
    EXPECT_EQ(at(soil).absorptionAccumulator(), 45);
    EXPECT_EQ(at(pond).quantity(), 233);
}

TEST_F(AbsorptionTest, AbsorptionFollowsSimulatedTimeNotVisits) {
    // A second step that takes no positions: the next visit covers both
    // seconds, 255 * 2/45 * 2 = 22.67, as two visits would have given 11 + 11.
    step(1.0, 0);
    EXPECT_EQ(at(soil).moisture(), 0);
    step(1.0);
    EXPECT_EQ(at(soil).moisture(), 22);
    EXPECT_EQ(at(soil).absorptionAccumulator(), 170);
    EXPECT_EQ(at(pond).quantity(), 233);
}

TEST_F(AbsorptionTest, SoilDrainsThePondAndConservesWater) {
    const int steps = runUntilSettled(400, 0.5);
    EXPECT_EQ(steps, -1) << "moist soil stays active";
    EXPECT_TRUE(at(pond).isEmpty());
    EXPECT_EQ(at(soil).moisture(), 255 - evaporatedTotal);
}

TEST_F(MaterialSimulationTest, GrassIsFullAfterAboutFourteenSeconds) {
    fillBlocks(*world, {1, 1, -1}, {2, 1, 1}, BlockType::Rock);
    put({0, 1, 0}, BlockType::Grass);
    put({1, 1, 0}, BlockType::Empty);
    water({1, 1, 0}, 255);
    sim.activateRegion({0, 1, 0}, 1);
    int seconds = 0;
    while (at({0, 1, 0}).moisture() < 20 && seconds < 60) {
        step(1.0);
        ++seconds;
        EXPECT_LE(at({0, 1, 0}).moisture(), 20);
    }
    EXPECT_GE(seconds, 14);
    EXPECT_LE(seconds, 15);
    EXPECT_EQ(at({1, 1, 0}).quantity(), 255 - 20);
}

TEST_F(MaterialSimulationTest, SoilUnderCropStandingInWaterAbsorbsIt) {
    fillBlocks(*world, {-1, 3, -1}, {1, 3, 1}, BlockType::Rock); // walls around the water
    put({0, 1, 0}, BlockType::Soil);
    put({0, 2, 0}, BlockType::Crop, 1, 255); // full: no drip
    put({0, 3, 0}, BlockType::Empty);
    water({0, 3, 0}, 255);
    sim.activateRegion({0, 1, 0}, 2);
    step(1.0);
    EXPECT_EQ(at({0, 1, 0}).moisture(), 11);
    EXPECT_EQ(at({0, 3, 0}).quantity(), 244);
}

TEST_F(MaterialSimulationTest, SoilWicksFromGrassUntilTheDifferenceIsSixteen) {
    put({0, 1, 0}, BlockType::Soil, 0, 0);
    put({1, 1, 0}, BlockType::Grass, 0, 20);
    sim.activateRegion({0, 1, 0}, 1);
    for (int i = 0; i < 2; ++i) {
        step(1.0);
        EXPECT_EQ(at({0, 1, 0}).moisture(), i + 1);
        EXPECT_EQ(at({1, 1, 0}).moisture(), 19 - i);
    }
    for (int i = 0; i < 5; ++i) {
        step(1.0);
    }
    EXPECT_EQ(at({0, 1, 0}).moisture(), 2);
    EXPECT_EQ(at({1, 1, 0}).moisture(), 18);
    EXPECT_EQ(evaporatedTotal, 0);
}

TEST_F(MaterialSimulationTest, MoistBlocksDryOneUnitPerIntervalThenGoInactive) {
    put({-5, 1, -5}, BlockType::Soil, 0, 2);
    put({5, 1, 5}, BlockType::Grass, 0, 1);
    sim.activateRegion({-5, 1, -5}, 0);
    sim.activateRegion({5, 1, 5}, 0);
    const long before = totalWater();
    for (int s = 1; s <= 29; ++s) {
        step(1.0);
    }
    EXPECT_EQ(evaporatedTotal, 0);
    step(1.0);
    EXPECT_EQ(at({-5, 1, -5}).moisture(), 1);
    EXPECT_EQ(at({5, 1, 5}).moisture(), 0);
    EXPECT_EQ((std::map<BlockPos, int>{{{-5, 1, -5}, 1}, {{5, 1, 5}, 1}}), evaporated);
    for (int s = 0; s < 30; ++s) {
        step(1.0);
    }
    EXPECT_EQ(at({-5, 1, -5}).moisture(), 0);
    EXPECT_EQ(evaporatedTotal, 3);
    EXPECT_EQ(totalWater() + evaporatedTotal, before);
    EXPECT_EQ(sim.activeCount(), 0u);
}

TEST_F(MaterialSimulationTest, CursorTakesPositionsInOrderAndWraps) {
    // Moist blocks stay active between whole seconds.
    const BlockPos a{-3, 1, 0}, b{0, 1, 5}, c{0, 2, -5};
    for (const BlockPos& p : {c, a, b}) {
        put(p, BlockType::Soil, 0, 5);
        sim.activateRegion(p, 0);
    }
    EXPECT_FALSE(sim.cursor().has_value());
    std::vector<BlockPos> order;
    for (int i = 0; i < 5; ++i) {
        step(0.1, 1);
        order.push_back(sim.cursor().value());
        EXPECT_EQ(sim.activeCount(), 3u);
    }
    EXPECT_EQ(order, (std::vector<BlockPos>{a, b, c, a, b}));
    sim.reset();
    EXPECT_FALSE(sim.cursor().has_value());
    EXPECT_EQ(sim.activeCount(), 0u);
    EXPECT_DOUBLE_EQ(sim.elapsed(), 0.5);
}

TEST_F(MaterialSimulationTest, ActivateRegionWakesTheCubeAndStepDropsOutsiders) {
    sim.activateRegion({0, 5, 0}, -1);
    EXPECT_EQ(sim.activeCount(), 0u);
    sim.activateRegion({0, 5, 0}, 0);
    EXPECT_EQ(sim.activeCount(), 1u);
    sim.activateRegion({0, 5, 0}, 1);
    EXPECT_EQ(sim.activeCount(), 27u);
    sim.activateRegion({0, 5, 0}, 4);
    EXPECT_EQ(sim.activeCount(), 729u);
    sim.activateRegion({100, 5, 0}, 0);
    sim.activateRegion({0, -1, 0}, 0);
    sim.activateRegion({std::numeric_limits<std::int32_t>::max(), 0, 0}, 1); // clipped to int32
    EXPECT_EQ(sim.activeCount(), 729u + 2u + 18u);
    step(0.05);
    EXPECT_EQ(sim.activeCount(), 0u); // nothing but air and rock
    EXPECT_TRUE(changed.empty());
}

TEST_F(MaterialSimulationTest, BadTimeStepChangesNothing) {
    fillBlocks(*world, {1, 1, -1}, {2, 1, 1}, BlockType::Rock);
    put({0, 1, 0}, BlockType::Soil);
    put({1, 1, 0}, BlockType::Empty);
    water({1, 1, 0}, 255);
    sim.activateRegion({0, 1, 0}, 0);
    step(0.5);
    water({5, 5, 5}, 255); // would fall
    sim.activateRegion({5, 5, 5}, 0);
    const double acc = sim.secondAccumulator();
    for (double dt : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()}) {
        step(dt);
        EXPECT_DOUBLE_EQ(sim.elapsed(), 0.5) << dt;
        EXPECT_DOUBLE_EQ(sim.secondAccumulator(), acc) << dt;
    }
    EXPECT_EQ(at({5, 5, 5}).quantity(), 255);
    EXPECT_TRUE(sim.isActive({5, 5, 5}));
    // The timers still work: the next half second completes the second.
    step(0.5);
    EXPECT_EQ(at({0, 1, 0}).moisture(), 11);
}

TEST_F(MaterialSimulationTest, UnknownBlockTypeAbortsTheStepWithoutLockingUp) {
    world->setBlock(BlockData::fromWord(Packed::make(static_cast<BlockType>(9)), {0, 1, 0}));
    sim.activateRegion({0, 1, 0}, 0);
    EXPECT_THROW(step(0.05), WorldClassNotFoundException);
    EXPECT_EQ(sim.activeCount(), 0u);
    sim.activateRegion({0, 1, 0}, 0);
    EXPECT_EQ(sim.activeCount(), 1u);
}

// Many steps over a mixed landscape with a small per-step bound: the water
// held plus the evaporated units never change.
TEST_F(MaterialSimulationTest, WaterIsConservedOverManySteps) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-12, 11), kind(0, 9), amount(1, 255);
    for (int i = 0; i < 300; ++i) {
        const BlockPos p{coord(rng), 1 + kind(rng) % 4, coord(rng)};
        switch (kind(rng)) {
        case 0:
        case 1:
            put(p, BlockType::Soil, 0, amount(rng) % 40);
            break;
        case 2:
            put(p, BlockType::Grass, 0, amount(rng) % 21);
            break;
        case 3:
            put(p, BlockType::Crop, 1, amount(rng) % 100);
            break;
        case 4:
            put(p, BlockType::Rock);
            break;
        default:
            water(p, amount(rng));
            break;
        }
        sim.activateRegion(p, 1);
    }
    const long before = totalWater();
    ASSERT_GT(before, 0);
    std::uniform_real_distribution<double> dt(0.02, 0.4);
    for (int i = 0; i < 1500; ++i) {
        step(dt(rng), 300);
        if (i % 50 == 0) {
            ASSERT_EQ(totalWater() + evaporatedTotal, before) << "step " << i;
        }
    }
    EXPECT_EQ(totalWater() + evaporatedTotal, before);
    EXPECT_GT(evaporatedTotal, 0);
}

} // namespace
} // namespace Mossgrid
