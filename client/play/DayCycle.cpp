/*
 * Copies a server time update into the client's day state, stamped with the local receive time. It
 * checks updates for non-finite fields and extrapolates the day phase from that stamp.
 * dayCycleFrom copies the fields without checking them, so the finiteness test is separate.
 */
#include "client/play/DayCycle.h"

#include <cmath>

namespace Mossgrid::Client {

DayCycleState dayCycleFrom(const Net::TimeUpdate& update, double now) {
    DayCycleState state;
    state.day = update.day;
    state.dayPhase = update.dayPhase;
    state.dayLengthSeconds = update.dayLengthSeconds;
    state.lunarPhase = update.lunarPhase;
    state.paused = update.paused;
    state.receiveTime = now;
    return state;
}

bool isUsableTimeUpdate(const Net::TimeUpdate& update) {
    return std::isfinite(update.dayPhase) && std::isfinite(update.dayLengthSeconds) &&
           std::isfinite(update.lunarPhase);
}

float dayFraction(const DayCycleState& state, double now) {
    double phase = state.dayPhase;
    if (!state.paused && state.receiveTime > 0.0) {
        const double elapsed = now - state.receiveTime;
        phase += state.dayLengthSeconds > 1.0f ? elapsed / state.dayLengthSeconds : elapsed;
    }
    // Phase 0.9 plus 300 s of a 1200 s day gives 1.15, which becomes 0.15. A negative phase wraps
    // too: -0.25 becomes 0.75.
    const float fraction = static_cast<float>(phase - std::floor(phase));
    // A fraction just below 1 can round up to 1 in single precision.
    return fraction < 1.0f ? fraction : 0.0f;
}

} // namespace Mossgrid::Client
