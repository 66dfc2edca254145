/*
 * Tests HydrationRefill, which casts a ray from the player's eye along a view direction and, on
 * meeting water deep enough, moves whole units of water into the player's pack and lowers the
 * block's quantity. RefillWorld builds a flat world with a full water block ahead of the player
 * and calls refill with survival switched on. Cases cover the amounts moved, a source emptied to
 * nothing, a pack too full for one unit, refusals that leave world and pack untouched, disabled
 * survival, and the ray search's bounds and its accuracy over long distances.
 */
#include "server/simulation/HydrationRefill.h"

#include "core/GridConfig.h"
#include "core/Player.h"
#include "core/World.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace Mossgrid;
using Mossgrid::Server::HydrationRefill;
using Mossgrid::Server::RefillOutcome;

namespace {

SurvivalConfig survivalOn() {
    SurvivalConfig c;
    c.enabled = true;
    return c;
}

// A player on the rock floor of the small world with its eye at (0, 10, 0),
// looking towards -z at a water block 5 blocks away.
struct RefillWorld {
    std::unique_ptr<World> world = Test::makeFlatWorld();
    Player player{1};
    const BlockPos water{0, 10, -5};
    const Gl::Vector ahead{0.0f, 0.0f, -1.0f};

    // The defaults give an empty pack facing a full water block.
    RefillWorld(double packWaterMl = 0.0, std::uint8_t quantity = 255) {
        player.position = {0.0f, 5.0f, 0.0f};
        player.hydration.waterMl = packWaterMl;
        putWater(water, quantity);
    }

    void putWater(const BlockPos& p, std::uint8_t quantity) {
        // Both values packed after the type are set to the quantity, so a full block also reads
        // 255 moisture.
        world->setBlock(BlockData::fromWord(Packed::make(BlockType::Water, quantity, quantity), p));
    }

    // A fresh HydrationRefill is made for each call, so only the config passed here shapes the
    // outcome.
    RefillOutcome refill(const SurvivalConfig& config = survivalOn()) {
        return HydrationRefill(config).refill(player, *world, ahead);
    }
};

} // namespace

TEST(HydrationRefill, TakesWaterFromTheBlockInView) {
    RefillWorld w(0.0, 255);
    const RefillOutcome r = w.refill();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Refilled 2000 ml");
    EXPECT_EQ(r.addedMl, 2000.0);
    EXPECT_EQ(r.waterMl, 2000.0);
    EXPECT_EQ(r.packCapacityMl, 2000.0);
    // 255 - 175 = 80 units for 2000 ml, which is 25 ml per unit of quantity.
    EXPECT_EQ(r.sourceQuantity, 175);
    EXPECT_EQ(r.changedBlock.position, w.water);
    EXPECT_EQ(r.changedBlock.quantity(), 175);
    EXPECT_EQ(r.changedBlock.moisture(), 255); // other bytes are kept
    EXPECT_EQ(w.world->getBlock(w.water), r.changedBlock);
    EXPECT_EQ(w.player.hydration.waterMl, 2000.0);
    EXPECT_TRUE(w.player.hydration.enabled);
}

TEST(HydrationRefill, SourceAtTheMinimumIsEmptiedCompletely) {
    RefillWorld w(0.0, 64);
    const RefillOutcome r = w.refill();
    EXPECT_TRUE(r.success);
    // At the minimum depth of 64, 64 × 25 = 1600 ml is taken and the block becomes Empty.
    EXPECT_EQ(r.addedMl, 1600.0);
    EXPECT_EQ(r.sourceQuantity, 0);
    EXPECT_EQ(r.changedBlock.type(), BlockType::Empty);
    EXPECT_EQ(r.changedBlock.quantity(), 0);
    EXPECT_TRUE(w.world->getBlock(w.water).isEmpty());
}

TEST(HydrationRefill, TakesOnlyWholeMissingUnits) {
    // At 1980 ml only 20 ml is missing, less than one 25 ml unit, so nothing is taken.
    RefillWorld nearlyFull(1980.0);
    EXPECT_EQ(nearlyFull.refill().message, "Hydration pack is already full");
    EXPECT_EQ(nearlyFull.world->getBlock(nearlyFull.water).quantity(), 255);

    // At 1975 ml exactly one unit is missing: 25 ml moves and the block drops from 255 to 254.
    RefillWorld oneUnit(1975.0);
    const RefillOutcome r = oneUnit.refill();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.addedMl, 25.0);
    EXPECT_EQ(r.sourceQuantity, 254);
    EXPECT_EQ(r.message, "Refilled 25 ml");
}

TEST(HydrationRefill, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(RefillWorld&)> arrange;
        Gl::Vector direction;
        const char* message;
        std::uint8_t sourceQuantity;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"shallow",
         [](RefillWorld& w) { w.putWater(w.water, 63); },
         {0, 0, -1},
         "Water is too shallow to refill",
         63},
        {"rock in front",
         [](RefillWorld& w) {
             // Rock at z = -3 lies between the eye and the water at z = -5, so the ray stops on
             // it.
             w.world->setBlock(BlockData({0, 10, -3}, BlockType::Rock));
         },
         {0, 0, -1},
         "Aim directly at water to refill",
         0},
        {"nothing in view", [](RefillWorld&) {}, {0, 0, 1}, "Aim directly at water to refill", 0},
        {"out of reach",
         [](RefillWorld& w) {
             w.world->setBlock(BlockData(w.water, BlockType::Empty));
             w.player.position.z = 14.0f; // 19 blocks from the water at z = -5
             w.putWater({0, 10, -5}, 255);
         },
         {0, 0, -1},
         "Aim directly at water to refill",
         0},
        {"no direction", [](RefillWorld&) {}, {0, 0, 0}, "Cannot determine refill target", 0},
        {"direction not a number", [&](RefillWorld&) {}, {nan, 0, -1}, "Cannot determine refill target", 0},
        {"incapacitated",
         [](RefillWorld& w) { w.player.hydration.health = 0.0; },
         {0, 0, -1},
         "Cannot refill while incapacitated",
         0},
    };
    // Each case starts from a fresh world with an empty pack, and afterwards the block, the pack
    // and the outcome's fields must show that nothing moved.
    for (const Case& c : cases) {
        RefillWorld w(0.0);
        c.arrange(w);
        const BlockData before = w.world->getBlock(w.water);
        const RefillOutcome r = HydrationRefill(survivalOn()).refill(w.player, *w.world, c.direction);
        EXPECT_FALSE(r.success) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.sourceQuantity, c.sourceQuantity) << c.name;
        EXPECT_EQ(r.addedMl, 0.0) << c.name;
        EXPECT_EQ(r.changedBlock, BlockData{}) << c.name;
        EXPECT_EQ(w.world->getBlock(w.water), before) << c.name;
        EXPECT_EQ(w.player.hydration.waterMl, 0.0) << c.name;
    }

    // A full pack is reported before the direction is looked at.
    RefillWorld full(2000.0);
    EXPECT_EQ(HydrationRefill(survivalOn()).refill(full.player, *full.world, {0, 0, 0}).message,
              "Hydration pack is already full");
}

TEST(HydrationRefill, DisabledSurvivalRefusesEverythingAndSwitchesThePackOff) {
    RefillWorld w(0.0);
    w.player.hydration.enabled = true;
    w.player.hydration.health = 250.0;
    // SurvivalConfig{} leaves survival off, which is what survivalOn changes.
    const RefillOutcome r = w.refill(SurvivalConfig{});
    EXPECT_EQ(r.message, "Survival mode is disabled");
    EXPECT_FALSE(w.player.hydration.enabled);
    EXPECT_EQ(w.player.hydration.health, 100.0); // repaired on the way
    EXPECT_EQ(r.waterMl, 0.0);
    EXPECT_EQ(r.packCapacityMl, 2000.0);
}

TEST(HydrationRefill, RayFindsTheFirstBlockAndStopsWithinTheWorld) {
    RefillWorld w;
    HydrationRefill refill(survivalOn());
    // The direction has length 3 and the water is still found, so the ray does not need a unit
    // direction.
    const BlockData hit = refill.findTarget(*w.world, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, -3.0f});
    EXPECT_EQ(hit.position, w.water);
    EXPECT_EQ(hit.type(), BlockType::Water);
    // Looking down from above the floor hits the rock.
    EXPECT_EQ(refill.findTarget(*w.world, {3.0f, 4.0f, 3.0f}, {0.0f, -1.0f, 0.0f}).position,
              (BlockPos{3, 0, 3}));

    // Distances far beyond the world end after a bounded number of steps,
    // also from an eye far outside it.
    SurvivalConfig far = survivalOn();
    far.refillDistanceBlocks = 1e12;
    HydrationRefill farRefill(far);
    // When the ray meets nothing within reach, findTarget returns a default BlockData.
    EXPECT_EQ(farRefill.findTarget(*w.world, {0.0f, 10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), BlockData{});
    EXPECT_EQ(farRefill.findTarget(*w.world, {1e9f, 1e9f, 1e9f}, {1.0f, 0.0f, 0.0f}), BlockData{});
}

TEST(HydrationRefill, LongRaysTakeEverySampleWithinTheDistance) {
    // A column 1024 blocks tall with water at its foot; the eye looks straight
    // down from 1000.45 blocks above the water's centre. The running float sum
    // of 0.05 lags behind: its last value within 1000 is 999.97937, where the
    // sample reaches the water's cell, while a count of distance / 0.05 + 2
    // steps ends at 999.92938.
    World world(GridConfig(8, 16, 2, 64), 0);
    // The water sits at y = 10, so an eye at 1010.45 is 1000.45 above its centre.
    const BlockPos water{0, 10, 0};
    world.setBlock(BlockData::fromWord(Packed::make(BlockType::Water, 255, 255), water));
    const Gl::Vector down{0.0f, -1.0f, 0.0f};
    struct Case {
        const char* name;
        float eyeY;
        double distance;
        bool hit;
    };
    const Case cases[] = {
        {"the last sample within the distance", 1010.45f, 1000.0, true},
        {"a distance that ends one sample earlier", 1010.45f, 999.95, false},
        {"bounded by the world alone", 1010.45f, 1e12, true},
        {"from above the world", 1500.45f, 1e12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurvivalConfig config = survivalOn();
        config.refillDistanceBlocks = c.distance;
        // The 1000 case hits only if the final sample at about 999.98 is taken; at 999.95 that
        // sample falls outside the distance. The 1500.45 case starts above the world and must
        // still walk down to the water.
        const BlockData found = HydrationRefill(config).findTarget(world, {0.0f, c.eyeY, 0.0f}, down);
        if (c.hit) {
            EXPECT_EQ(found.position, water);
            EXPECT_EQ(found.type(), BlockType::Water);
        } else {
            EXPECT_EQ(found, BlockData{});
        }
    }
}
