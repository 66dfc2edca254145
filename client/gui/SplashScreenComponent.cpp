/*
 * Draws the startup splash: a centred, opaque window with no title bar, half the screen wide, that
 * the player cannot move or resize. It shows the title, the version line, a tagline and two credit
 * lines in three loaded fonts. Each line is centred and scaled down to fit when it is wider than
 * the window. The constructor also writes the version to standard error.
 */
#include "client/gui/SplashScreenComponent.h"

#include "client/app/Version.h"
#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"
#include "client/gui/TextCentered.h"
#include "client/gui/WindowPlacement.h"

#include <imgui.h>

#include <iostream>

namespace Mossgrid::Client {

std::string splashVersionLine() {
    return "Version: " + std::string(versionDate);
}

namespace {

// The splash's large fonts in a small window would cut its lines at both
// sides: a line wider than the window is drawn scaled down to its width.
void centredWithinWidth(const std::string& text) {
    // The width inside the window's padding. Scaling is skipped when this is zero or negative. For
    // example, a 900-pixel title in 600 pixels is drawn at a scale of 600 / 900 ≈ 0.67.
    const float available = ImGui::GetWindowSize().x - 2.0f * ImGui::GetStyle().WindowPadding.x;
    const float width = ImGui::CalcTextSize(text.c_str()).x;
    const bool scaled = width > available && available > 0.0f;
    if (scaled) {
        ImGui::SetWindowFontScale(available / width);
    }
    textCentered(text);
    // The scale goes back to 1, so that it does not carry over to the next line.
    if (scaled) {
        ImGui::SetWindowFontScale(1.0f);
    }
}

} // namespace

SplashScreenComponent::SplashScreenComponent()
    : titleFont(loadFont("PlayfairDisplay-Regular.otf", 96.0f)),
      textFont(loadFont("PlayfairDisplay-Regular.otf", 24.0f)),
      smallFont(loadFont("OpenSans-Regular.ttf", 15.0f)) {
    std::cerr << "version: " << versionDate << '\n' << std::flush;
}

void SplashScreenComponent::draw() {
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    // Half the screen wide and 300 pixels high; the size and position are set only once.
    const WindowPlacement placement = centredWithin(screen, ImVec2(0.5f * screen.x, 300.0f));
    ImGui::SetNextWindowSize(placement.size, ImGuiCond_Once);
    ImGui::SetNextWindowPos(placement.position, ImGuiCond_Once);
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Splash", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    {
        // The scopes nest: each later ScopedFont pushes over the one before, and all of them pop
        // in reverse order at the closing brace, before End.
        ScopedFont titleScope(titleFont);
        centredWithinWidth(title);
        ScopedFont textScope(textFont);
        centredWithinWidth(splashVersionLine());
        ImGui::Spacing();
        centredWithinWidth("A world of rock, water, soil and growing crops");
        ScopedFont smallScope(smallFont);
        ImGui::Spacing();
        centredWithinWidth("Fonts: Open Sans and Playfair Display, SIL Open Font License");
        centredWithinWidth("Built with Dear ImGui, GLFW and OpenGL");
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
