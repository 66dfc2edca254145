#pragma once

#include "core/GuardedWorld.h"
#include "core/MaterialSimulation.h"
#include "core/WorldCatalog.h"

#include <optional>

namespace Mossgrid::Client {

// Paces the water and moisture simulation of an offline game: at most one
// step per period, whatever the frame rate. The time comes from the caller
// (seconds of the window system's timer).
class MaterialStepTimer {
public:
    static constexpr double period = 0.1;
    // The longest time one step simulates. The first step and a step after a
    // stall (a long frame, a paused window) would otherwise receive the whole
    // gap at once.
    static constexpr double maxStep = 0.25;

    // The time step due at `now`, restarting the period; none while less
    // than a period has passed since the last step.
    std::optional<double> takeStep(double now);

    // When a step is due, runs it over the whole active set of the guarded
    // world, under its mutex; onBlockChanged hears every block the step
    // rewrites. Without a world the period restarts and nothing runs.
    // Returns whether a step ran.
    bool stepIfDue(double now, GuardedWorld& guarded, MaterialSimulation& simulation,
                   const WorldCatalog& catalog,
                   const MaterialSimulation::BlockChangedCallback& onBlockChanged);

    double lastStepTime() const { return m_lastStepTime; }

private:
    double m_lastStepTime = 0.0;
};

} // namespace Mossgrid::Client
