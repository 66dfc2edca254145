#pragma once

namespace Mossgrid {

class DynamicObject;

// What the world engine reports. Both calls come from the engine thread.
class WorldEngineListener {
public:
    virtual ~WorldEngineListener() = default;

    // After each tick, with no lock held: the listener may take the world
    // mutex itself.
    virtual void onEngineIdle() = 0;
    // During a tick, with the world mutex held, for each object that moved or
    // is falling. Must not take a lock that someone holds while waiting for
    // the world mutex.
    virtual void objectChanged(DynamicObject* object) = 0;
};

} // namespace Mossgrid
