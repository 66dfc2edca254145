#pragma once

#include "client/gui/GuiComponent.h"

#include <cstddef>
#include <string>
#include <vector>

struct ImFont;

namespace Mossgrid::Client {

struct HelpSection {
    std::string heading;
    std::vector<std::string> lines;
};

// The key column's width: keys are padded with blanks to it.
inline constexpr std::size_t helpKeyWidth = 21;

// The key padded to the key column's width, then the description.
std::string helpLine(const std::string& key, const std::string& description);

// The two parts of a help line as the window draws them: the key without its
// padding, and what follows the key column.
std::string helpKeyText(const std::string& line);
std::string helpDescriptionText(const std::string& line);

// The controls, section by section, as the help window lists them.
const std::vector<HelpSection>& helpSections();

// The controls (F1).
class HelpComponent : public GuiComponent {
public:
    // Loads "OpenSans-Regular.ttf" at 15 pixels.
    HelpComponent();

    void draw() override;

private:
    ImFont* font;
};

} // namespace Mossgrid::Client
