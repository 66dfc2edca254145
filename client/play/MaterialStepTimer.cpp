/*
 * Paces the material simulation. takeStep decides from the stored last-step time whether a step is
 * due and how long it is. stepIfDue runs that step on the guarded world under its mutex. The
 * period restarts inside takeStep, before the world is checked.
 */
#include "client/play/MaterialStepTimer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>

namespace Mossgrid::Client {

std::optional<double> MaterialStepTimer::takeStep(double now) {
    const double since = now - m_lastStepTime;
    // The negated comparison also rejects a NaN time. With the last step at 1.0, now = 1.05 gives
    // none, and now = 3.0 gives a step of 0.25.
    if (!(since >= period)) {
        return std::nullopt;
    }
    m_lastStepTime = now;
    return std::min(since, maxStep);
}

bool MaterialStepTimer::stepIfDue(double now, GuardedWorld& guarded, MaterialSimulation& simulation,
                                  const WorldCatalog& catalog,
                                  const MaterialSimulation::BlockChangedCallback& onBlockChanged) {
    const std::optional<double> dt = takeStep(now);
    if (!dt) {
        return false;
    }
    std::lock_guard<std::mutex> lock(guarded.mutex);
    if (!guarded.world) {
        return false;
    }
    simulation.step(*guarded.world, onBlockChanged, *dt, catalog, std::numeric_limits<std::size_t>::max());
    return true;
}

} // namespace Mossgrid::Client
