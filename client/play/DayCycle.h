#pragma once

// The time of day as the server last reported it, and the phase of the day
// it has reached since, which the sky is drawn for.

#include "net/EnvironmentMessages.h"

#include <cstdint>

namespace Mossgrid::Client {

struct DayCycleState {
    std::uint64_t day = 0;
    float dayPhase = 0.5f; // 0..1, 0.5 is noon
    float dayLengthSeconds = 1200.0f;
    float lunarPhase = 0.0f; // 0..1
    bool paused = false;
    // Local clock (seconds) when the values arrived; 0 until a time arrived.
    double receiveTime = 0.0;
};

// The state of `update`, received at `now`.
DayCycleState dayCycleFrom(const Net::TimeUpdate& update, double now);

// Whether an update can drive the sky: a phase, day length or lunar phase
// that is not finite would leave it without colours for good.
bool isUsableTimeUpdate(const Net::TimeUpdate& update);

// The phase of the day at `now`, in [0, 1): the received phase moved on by
// the time since it arrived (in days when a day lasts over a second, else
// unscaled), unless the day is paused or no time has arrived.
float dayFraction(const DayCycleState& state, double now);

} // namespace Mossgrid::Client
