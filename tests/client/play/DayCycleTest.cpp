/*
 * Checks dayFraction, which advances the last received day phase by the clock time since it
 * arrived, as a share of the day length, and wraps the result into [0, 1).
 */
#include "client/play/DayCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Mossgrid::Client::DayCycleState;
using Mossgrid::Client::dayFraction;

TEST(DayCycle, TheReceivedPhaseMovesOnWithTheClockUnlessPaused) {
    struct Case {
        const char* name;
        float phase;
        float length;
        bool paused;
        double receivedAt;
        double now;
        float expected;
    };
    // For example, 0.9 + (70 - 50) / 100 = 1.1 wraps to 0.1, and a clock 20 s behind gives 0.1 -
    // 0.2 = -0.1, which wraps to 0.9. Days of one second or less add the elapsed seconds unscaled.
    // A receive time of 0 leaves the phase as it was received.
    const std::vector<Case> cases = {
        {"a day of 100 s, 20 s later", 0.9f, 100.0f, false, 50.0, 70.0, 0.1f},
        {"paused", 0.9f, 100.0f, true, 50.0, 70.0, 0.9f},
        {"a day of 0.5 s adds the seconds unscaled", 0.9f, 0.5f, false, 50.0, 50.3, 0.2f},
        {"a day of exactly 1 s too", 0.25f, 1.0f, false, 10.0, 10.5, 0.75f},
        {"nothing received yet", 0.5f, 1200.0f, false, 0.0, 70.0, 0.5f},
        {"a clock that went back", 0.1f, 100.0f, false, 50.0, 30.0, 0.9f},
        {"many days on", 0.0f, 10.0f, false, 1.0, 1001.0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayCycleState state;
        state.dayPhase = c.phase;
        state.dayLengthSeconds = c.length;
        state.paused = c.paused;
        state.receiveTime = c.receivedAt;
        EXPECT_NEAR(dayFraction(state, c.now), c.expected, 1e-5);
    }
    // A default-built state gives 0.5 here.
    EXPECT_EQ(dayFraction(DayCycleState{}, 12.0), 0.5f);
}

TEST(DayCycle, TheFractionStaysBelowOne) {
    DayCycleState state;
    state.dayPhase = 0.0f;
    state.dayLengthSeconds = 100.0f;
    state.receiveTime = 10.0;
    // A tiny negative step wraps to just under 1, and the result must stay below 1.
    const float fraction = dayFraction(state, 10.0 - 1e-9); // just before the phase
    EXPECT_GE(fraction, 0.0f);
    EXPECT_LT(fraction, 1.0f);
}

} // namespace
