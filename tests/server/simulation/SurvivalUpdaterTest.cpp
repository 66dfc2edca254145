/*
 * Tests the survival rules: sprinting counts only with the sprint flag, a movement direction and
 * the player out of water. updatePlayer follows the config's enabled switch.
 */
#include "server/simulation/SurvivalUpdater.h"

#include "core/Player.h"
#include "net/WorldMessages.h"

#include <gtest/gtest.h>

using Mossgrid::Player;
using Mossgrid::SurvivalConfig;
using Mossgrid::Net::MovementFlags;
using Mossgrid::Server::isSprinting;
using Mossgrid::Server::SurvivalUpdater;

TEST(SurvivalUpdater, SprintingNeedsADirectionAndDryLand) {
    Player p(1);
    EXPECT_TRUE(isSprinting(p, MovementFlags::Forward | MovementFlags::Sprint));
    EXPECT_TRUE(isSprinting(p, MovementFlags::Left | MovementFlags::Sprint | MovementFlags::Up));
    EXPECT_FALSE(isSprinting(p, MovementFlags::Sprint | MovementFlags::Up));
    EXPECT_FALSE(isSprinting(p, MovementFlags::Forward));
    p.inWater = true;
    EXPECT_FALSE(isSprinting(p, MovementFlags::Forward | MovementFlags::Sprint));
}

TEST(SurvivalUpdater, PlayerFollowsTheConfiguredSwitch) {
    SurvivalConfig on;
    on.enabled = true;
    Player p(1);
    // With survival on, this update reports one serving and enables the player's hydration.
    EXPECT_EQ(
        SurvivalUpdater(on).updatePlayer(p, MovementFlags::Forward | MovementFlags::Sprint, 375.0).servings,
        1);
    EXPECT_TRUE(p.hydration.enabled);

    // Switched off, the state is only repaired, whatever the player carried.
    p.hydration.health = 500.0;
    const double water = p.hydration.waterMl;
    EXPECT_EQ(SurvivalUpdater(SurvivalConfig{}).updatePlayer(p, 0, 10000.0).servings, 0);
    EXPECT_FALSE(p.hydration.enabled);
    EXPECT_EQ(p.hydration.waterMl, water);
    EXPECT_EQ(p.hydration.health, 100.0);
}
