/*
 * Checks the survival HUD's derived figures against statuses built by one helper: the health and
 * water fractions, the warning and its text, the window height, the per-icon fills and the
 * empty-pack countdown. Table tests run each case under SCOPED_TRACE, so a failure names its case.
 * The component itself is only checked for showing or hiding on setStatus and for handing back the
 * stored status.
 */
#include "client/gui/SurvivalFigures.h"
#include "client/gui/SurvivalHudComponent.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace Mossgrid::Client;
using Mossgrid::Net::SurvivalStatus;
using Kind = SurvivalWarning::Kind;
using Fills = std::array<float, 10>;

// Builds an enabled status with a maximum health of 100 and a pack of 2000 ml, so health and water
// map to simple fractions. The empty-pack time defaults to none and its grace to 30 seconds.
SurvivalStatus status(double health, double waterMl, double pendingMl = 0.0, double emptySeconds = 0.0,
                      double graceSeconds = 30.0) {
    SurvivalStatus s;
    s.enabled = true;
    s.health = health;
    s.maxHealth = 100.0;
    s.waterMl = waterMl;
    s.packCapacityMl = 2000.0;
    s.pendingThirstMl = pendingMl;
    s.emptySeconds = emptySeconds;
    s.emptyGraceSeconds = graceSeconds;
    return s;
}

// Samples iconFill for each of the ten icons at one fraction. A fraction of 0.25, for example,
// gives two full icons and one half icon, which is 2.5 of 10.
Fills fills(double fraction) {
    Fills f{};
    for (int i = 0; i < 10; ++i) {
        f[static_cast<std::size_t>(i)] = iconFill(fraction, i);
    }
    return f;
}

// One table row holds the status, the expected health and water fractions, the expected warning
// and the expected window height.
struct HudCase {
    const char* name;
    SurvivalStatus status;
    double health;
    double water;
    SurvivalWarning warning;
    float height;
};

TEST(SurvivalHud, FractionsWarningsAndHeight) {
    // A zero maximum and a negative capacity must give fractions of 0 rather than dividing by
    // them.
    SurvivalStatus noMaximum = status(50.0, 1000.0);
    noMaximum.maxHealth = 0.0;
    noMaximum.packCapacityMl = -1.0;
    // Every row without a warning expects a height of 13, and every row with one expects 29.
    // Health above the maximum is expected to clamp to 1, and thirst beyond the stored water to 0.
    // With 5 of 30 grace seconds used, the countdown shows 0:25, and once the grace is used up the
    // warning becomes dehydration damage. Health at or below zero takes precedence over either.
    const HudCase cases[] = {
        // Pending thirst is water already spent: (1000 - 500) / 2000.
        {"half health, pending thirst", status(50.0, 1000.0, 500.0), 0.5, 0.25, {}, 13.0f},
        {"thirst beyond the pack", status(120.0, 100.0, 400.0), 1.0, 0.0, {}, 13.0f},
        {"no maximum or capacity", noMaximum, 0.0, 0.0, {}, 13.0f},
        {"pack empty in grace",
         status(80.0, 0.0, 0.0, 5.0, 30.0),
         0.8,
         0.0,
         {Kind::PackEmpty, "PACK EMPTY  0:25"},
         29.0f},
        {"grace over",
         status(80.0, 0.0, 0.0, 30.0, 30.0),
         0.8,
         0.0,
         {Kind::Dehydration, "DEHYDRATION DAMAGE"},
         29.0f},
        {"incapacitated with water",
         status(0.0, 1000.0),
         0.0,
         0.5,
         {Kind::Incapacitated, "INCAPACITATED"},
         29.0f},
        {"incapacitated and empty",
         status(-5.0, 0.0, 0.0, 5.0, 30.0),
         0.0,
         0.0,
         {Kind::Incapacitated, "INCAPACITATED"},
         29.0f},
    };
    for (const HudCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(healthFraction(c.status), c.health);
        EXPECT_DOUBLE_EQ(waterFraction(c.status), c.water);
        EXPECT_EQ(survivalWarning(c.status), c.warning);
        EXPECT_EQ(SurvivalHudComponent::windowHeight(c.status), c.height);
    }
}

TEST(SurvivalHud, IconsFillFromTheFractions) {
    const SurvivalStatus s = status(50.0, 1000.0, 500.0);
    // Hearts 0..4 full; drops 0 and 1 (the rightmost) full, drop 2 half.
    EXPECT_EQ(fills(healthFraction(s)), (Fills{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fills(waterFraction(s)), (Fills{1, 1, 0.5f, 0, 0, 0, 0, 0, 0, 0}));
    // At the two ends, a full fraction fills every icon and zero fills none.
    EXPECT_EQ(fills(1.0), (Fills{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(fills(0.0), Fills{});
}

// Remaining seconds are rounded once to whole seconds before being split into minutes and seconds.
// So 59.5 shows 1:00, never 0:60, and 3600 shows 60:00 because minutes are not split into hours.
TEST(SurvivalHud, CountdownRoundsToTheNearestSecondOnceAndNeverShowsSixtySeconds) {
    const std::pair<double, const char*> cases[] = {
        {24.4, "0:24"}, {24.5, "0:25"}, {25.0, "0:25"},  {59.0, "0:59"},  {59.4, "0:59"},
        {59.5, "1:00"}, {59.6, "1:00"}, {60.0, "1:00"},  {60.4, "1:00"},  {60.6, "1:01"},
        {0.4, "0:00"},  {0.6, "0:01"},  {119.5, "2:00"}, {119.4, "1:59"}, {3600.0, "60:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(packEmptyCountdown(seconds), text) << seconds;
    }
    // Through the warning, the remaining time is grace minus elapsed: 60 - 0.4 = 59.6 rounds to
    // 1:00, and 30 - 5.6 = 24.4 rounds down to 0:24.
    EXPECT_EQ(survivalWarning(status(80.0, 0.0, 0.0, 0.4, 60.0)).text, "PACK EMPTY  1:00");
    EXPECT_EQ(survivalWarning(status(80.0, 0.0, 0.0, 5.6, 30.0)).text, "PACK EMPTY  0:24");
}

// setStatus sets visibility from the status's enabled flag, overriding a visible flag set by hand,
// and getStatus hands back the last status given.
TEST(SurvivalHud, StatusShowsOrHidesTheHud) {
    SurvivalHudComponent hud;
    hud.visible = false;
    hud.setStatus(status(100.0, 2000.0));
    EXPECT_TRUE(hud.visible);
    SurvivalStatus off = status(100.0, 2000.0);
    off.enabled = false;
    hud.setStatus(off);
    EXPECT_FALSE(hud.visible);
    EXPECT_EQ(hud.getStatus(), off);
}

// Any water in the pack, even half a millilitre, counts as hydrated. Zero health names
// incapacitated even with water left.
TEST(SurvivalFigures, StateNames) {
    const std::pair<SurvivalStatus, const char*> cases[] = {
        {status(0.0, 1000.0), "incapacitated"},
        {status(50.0, 0.5), "hydrated"},
        {status(50.0, 0.0, 0.0, 5.0, 30.0), "empty-pack grace"},
        {status(50.0, 0.0, 0.0, 30.0, 30.0), "dehydration damage"},
    };
    for (const auto& [s, name] : cases) {
        EXPECT_EQ(survivalStateName(s), name);
    }
}

} // namespace
