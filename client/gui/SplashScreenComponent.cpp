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

SplashScreenComponent::SplashScreenComponent()
    : titleFont(loadFont("PlayfairDisplay-Regular.otf", 96.0f)),
      textFont(loadFont("PlayfairDisplay-Regular.otf", 24.0f)),
      smallFont(loadFont("OpenSans-Regular.ttf", 15.0f)) {
    std::cerr << "version: " << versionDate << '\n' << std::flush;
}

void SplashScreenComponent::draw() {
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    const WindowPlacement placement = centredWithin(screen, ImVec2(0.5f * screen.x, 300.0f));
    ImGui::SetNextWindowSize(placement.size, ImGuiCond_Once);
    ImGui::SetNextWindowPos(placement.position, ImGuiCond_Once);
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Splash", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    {
        ScopedFont titleScope(titleFont);
        textCentered(title);
        ScopedFont textScope(textFont);
        textCentered(splashVersionLine());
        ImGui::Spacing();
        textCentered("A world of rock, water, soil and growing crops");
        ScopedFont smallScope(smallFont);
        ImGui::Spacing();
        textCentered("Fonts: Open Sans and Playfair Display, SIL Open Font License");
        textCentered("Built with Dear ImGui, GLFW and OpenGL");
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
