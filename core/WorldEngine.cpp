/*
 * Runs the object physics loop of a worker thread. Each doWork refreshes the settings cache at
 * most once a second outside any lock, then, under the world mutex, steps every object and reports
 * the ones that changed. idle then sleeps off what remains of a 10 ms cycle, using the measured
 * tick length.
 */
#include "core/WorldEngine.h"

#include "core/GuardedWorld.h"
#include "core/ObjectUpdater.h"
#include "core/World.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace Mossgrid {

namespace {

// Monotonic seconds, unaffected by changes to the wall clock.
double steadySeconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) / 1e9;
}

// Sleeps the whole time, continuing after a signal.
void sleepMicroseconds(long long us) {
    // nanosleep writes the unslept time back into left, so after EINTR the loop sleeps only the
    // rest; any other error ends the loop.
    timespec left{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

WorldEngine::WorldEngine(Vennick::Logger* logger, GuardedWorld* guardedWorld, Settings* settings)
    : logContext{logger, "WorldEngine"}, guardedWorld(guardedWorld), settingsCache(settings),
      collisionsAccessor(settingsCache, collisionsSetting) {
    settingsCache.refresh();
    sleepMs = 1;
}

void WorldEngine::doWork() {
    const double now = steadySeconds();
    tickStart = now;
    // Outside the world mutex: the cache takes the settings store's mutex.
    if (now - lastRefresh > 1.0) {
        lastRefresh = now;
        settingsCache.refresh();
    }

    std::lock_guard<std::mutex> lock(guardedWorld->mutex);
    World* world = guardedWorld->world.get();
    if (world != nullptr) {
        // A fresh updater each tick picks up the collisions setting as last refreshed.
        ObjectUpdater updater(world, &logContext, collisionsAccessor.value);
        world->forEachObject([&](DynamicObject* object) {
            if (updater.updateObject(object) && listener != nullptr) {
                listener->objectChanged(object);
            }
        });
    }
    // The duration includes the settings refresh and the wait for the mutex.
    tickDuration = steadySeconds() - tickStart;
}

void WorldEngine::idle() {
    SimpleThreadObject::idle();
    if (listener != nullptr) {
        listener->onEngineIdle();
    }
    // A 3 ms tick leaves 0.007 s, which is 7000 µs of sleep; a tick of 10 ms or more sleeps
    // nothing here.
    const float rest = static_cast<float>(0.01 - tickDuration);
    if (rest <= 0.0f) {
        return;
    }
    const long long us = std::llround(static_cast<double>(rest) * 1e6);
    if (us > 0) {
        sleepMicroseconds(us);
    }
}

} // namespace Mossgrid
