/*
 * Clamps the size to the screen before halving the leftover: 1000 by 400 on an 800 by 600 screen
 * gives 800 by 400 at (0, 100).
 */
#include "client/gui/WindowPlacement.h"

#include <algorithm>

namespace Mossgrid::Client {

WindowPlacement centredWithin(ImVec2 screen, ImVec2 size) {
    const ImVec2 fitted(std::min(size.x, screen.x), std::min(size.y, screen.y));
    return {
        ImVec2(std::max((screen.x - fitted.x) / 2.0f, 0.0f), std::max((screen.y - fitted.y) / 2.0f, 0.0f)),
        fitted};
}

} // namespace Mossgrid::Client
