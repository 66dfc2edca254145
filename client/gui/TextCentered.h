#pragma once

#include <string>

namespace Mossgrid::Client {

// Draws the text as one line centred horizontally in the current window. The
// text is drawn whole, whatever its length, and scaled down to the window's
// width when it is wider.
void textCentered(const std::string& text);

} // namespace Mossgrid::Client
