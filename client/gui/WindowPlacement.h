#pragma once

#include <imgui.h>

namespace Mossgrid::Client {

// Where a window opened centred first appears: its size, cut to the screen,
// and its corner, never left of or above the screen's, so that the title bar
// by which it is moved stays in sight on a small screen.
struct WindowPlacement {
    ImVec2 position;
    ImVec2 size;
};

WindowPlacement centredWithin(ImVec2 screen, ImVec2 size);

} // namespace Mossgrid::Client
