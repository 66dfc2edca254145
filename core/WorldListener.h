#pragma once

#include "core/GridItemPos.h"

namespace Mossgrid {

// Told by the world about its changes, on the thread that made them and with
// the world mutex held: a listener may take only locks that are never held
// while waiting for the world mutex.
class WorldListener {
public:
    virtual ~WorldListener() = default;

    // Every grid item was deleted.
    virtual void worldCleared() = 0;
    // Blocks of the grid item at pos changed.
    virtual void gridItemChanged(const GridItemPos& pos) = 0;
};

} // namespace Mossgrid
