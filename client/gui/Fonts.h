#pragma once

#include <string>

struct ImFont;

namespace Mossgrid::Client {

// The directory the interface windows load their fonts from; "fonts" (below
// the working directory) until the client sets the one below its resources.
const std::string& fontsDirectory();
void setFontsDirectory(const std::string& directory);

// Adds the font file `fileName` of the fonts directory to the interface's font
// atlas at `pixelSize` (each call adds a font of its own, also for a file
// loaded before). Returns null, adding nothing, when the file is missing,
// empty or unreadable, when called inside an interface frame, or when no
// Dear ImGui context exists (a window built without the GuiManager, as in
// tests of its logic): the window then draws in the default font. Call it
// outside `render`, typically in a window's constructor.
//
// Draw with a font that may be null through ScopedFont (client/gui/ScopedFont.h).
ImFont* loadFont(const std::string& fileName, float pixelSize);

} // namespace Mossgrid::Client
