#pragma once

#include <string>

namespace Mossgrid::Client {

// Draws the text as one line centred horizontally in the current window. The
// text is drawn whole, whatever its length.
void textCentered(const std::string& text);

} // namespace Mossgrid::Client
