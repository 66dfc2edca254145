#pragma once

#include "client/agent/Screenshot.h"

namespace Mossgrid::Test {

// Pixels of a rectangle of a window's frame (x from the left, y from the
// top, right and bottom excluded): how many differ from the same frame
// drawn without the windows, and how many are near the survival HUD's full
// heart and full drop colours.
struct HudPixels {
    int changed = 0;
    int heart = 0;
    int drop = 0;
};

HudPixels countHudPixels(const Client::FrameImage& with, const Client::FrameImage& without, int left, int top,
                         int right, int bottom);

} // namespace Mossgrid::Test
