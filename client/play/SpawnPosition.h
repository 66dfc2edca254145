#pragma once

#include "core/Box.h"

namespace Mossgrid {
class MovingObject;
class World;
} // namespace Mossgrid

namespace Mossgrid::Client {

// Where an object placed at `configured` can start: the position itself when
// its box meets no solid block, else the first position straight above where
// it is free (its bottom on the top of the blocks it met, again until free).
// The caller holds the world mutex.
Gl::Point freeSpawnPosition(World& world, const MovingObject& object, Gl::Point configured);

} // namespace Mossgrid::Client
