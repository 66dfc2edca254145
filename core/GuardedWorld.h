#pragma once

#include "core/World.h"

#include <memory>
#include <mutex>

namespace Mossgrid {

// The world of a running game together with the mutex that guards every
// access to it. The owner keeps it for its lifetime and lends its address to
// the engine, the saver and the console; the world is swapped only under the
// mutex.
struct GuardedWorld {
    std::mutex mutex;
    std::unique_ptr<World> world;

    // Installs w under the mutex and hands back the previous world, so that
    // the caller can destroy it outside the lock.
    std::unique_ptr<World> swapWorld(std::unique_ptr<World> w) {
        std::lock_guard<std::mutex> lock(mutex);
        world.swap(w);
        return w;
    }
};

} // namespace Mossgrid
