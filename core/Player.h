#pragma once

#include "core/HydrationState.h"
#include "core/WorldObject.h"

namespace Mossgrid {

// A player: a 2 x 10 x 2 box that walks, falls, swims and flies.
class Player : public MovingObject {
public:
    explicit Player(std::uint32_t id) : MovingObject(id) {}

    Gl::Vector getSize() const override { return {2.0f, 10.0f, 2.0f}; }
    // Player(id=1, pos=[0, 20, 0])
    void print(std::ostream& os) const override;
    // Landing puts the player back on its feet; flying stays as it was.
    void onLanded() override { walking = true; }

    HydrationState hydration;
};

} // namespace Mossgrid
