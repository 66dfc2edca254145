#pragma once

#include "client/gui/GuiComponent.h"

#include <string>

struct ImFont;

namespace Mossgrid::Client {

// "Version: " and the version date, as the splash screen shows it.
std::string splashVersionLine();

// The title and version shown while the first game starts in agent mode.
class SplashScreenComponent : public GuiComponent {
public:
    static constexpr const char* title = "Vennick World";

    // Loads its fonts and writes "version: " and the version date to
    // standard error.
    SplashScreenComponent();

    void draw() override;

private:
    ImFont* titleFont; // "PlayfairDisplay-Regular.otf" at 96 pixels
    ImFont* textFont;  // the same at 24 pixels
    ImFont* smallFont; // "OpenSans-Regular.ttf" at 15 pixels
};

} // namespace Mossgrid::Client
