#pragma once

#include "core/Settings.h"
#include "core/WorldEngineListener.h"

#include "util/Logger.h"
#include "util/SimpleThreadObject.h"

namespace Mossgrid {

struct GuardedWorld;

// The thread that moves the world's objects: each cycle one physics step of
// 0.01 s under the world mutex, then the listener's idle work without it, and
// a pause that stretches a short cycle to about 10 ms (plus 1 ms).
//
// The owner sets `listener` and puts a world into the guarded world before
// `start`, stops it by `stopRequested` and `join`, and destroys it after.
class WorldEngine : public Vennick::SimpleThreadObject {
public:
    // Neither pointer is owned; `logger` and `settings` may be null.
    WorldEngine(Vennick::Logger* logger, GuardedWorld* guardedWorld, Settings* settings);

    // One tick: every object of the world gets one physics step, and those
    // that moved or fall are reported to the listener.
    void doWork() override;
    // 1 ms, the listener's idle work, then whatever is left of 10 ms after the tick.
    void idle() override;

    Vennick::LoggerContext logContext;
    GuardedWorld* guardedWorld;
    SettingsCache settingsCache;
    // Steady-clock seconds of the last cache refresh; the cache is refreshed
    // at most once a second.
    double lastRefresh = -1.0;
    SettingsAccessor<bool> collisionsAccessor;
    double tickStart = 0.0;
    double tickDuration = 0.0;
    WorldEngineListener* listener = nullptr;
};

} // namespace Mossgrid
