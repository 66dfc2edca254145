#pragma once

namespace Mossgrid {

// The survival record every player carries; the server's survival rules
// change it.
struct HydrationState {
    bool enabled = false;
    double health = 100.0;   // 0 to 100
    double waterMl = 2000.0; // water in the pack
    double packCapacityMl = 2000.0;
    double pendingThirstMl = 0.0; // thirst built up and not yet drunk
    double emptySeconds = 0.0;    // how long the pack has been empty
};

} // namespace Mossgrid
