/*
 * Holds the start and in-game settings screen as plain fields and turns button presses into at
 * most one pending StartupRequest. draw edits the buffers and numbers directly through Dear ImGui
 * and calls submit on a press; submit validates the fields and stores the request, which the owner
 * collects with takePendingAction. The owner reports progress back through setConnecting and
 * setError, while show switches to the settings button set. While connecting is set, no button is
 * drawn, so no new request can be made until it is cleared.
 */
#include "client/gui/StartupComponent.h"

#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace Mossgrid::Client {

namespace {

// Fixed window size; the title is centred against windowWidth rather than a measured width, so the
// two must stay in step.
constexpr float windowWidth = 700.0f;
constexpr float windowHeight = 500.0f;
constexpr const char* title = "MossGrid";

// The text's first capacity - 1 bytes, zero-terminated.
template <std::size_t N> void copyInto(char (&buffer)[N], const std::string& text) {
    // With playerNameCapacity 65, a 70-byte name keeps its first 64 bytes plus the terminator; a
    // shorter text is copied whole.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

StartupComponent::StartupComponent(const ClientConfig& config) {
    // Fields first, then fonts: the font loads need a live Dear ImGui context, the field copy does
    // not.
    reloadFromConfig(config);
    bodyFont = loadFont("OpenSans-Regular.ttf", 22.0f);
    titleFont = loadFont("PlayfairDisplay-Regular.otf", 48.0f);
}

std::optional<StartupRequest> StartupComponent::takePendingAction() {
    // Moving out of an optional leaves it engaged with a moved-from value, so the reset is what
    // makes the next call return empty.
    std::optional<StartupRequest> taken = std::move(pending);
    pending.reset();
    return taken;
}

void StartupComponent::setConnecting(bool value) {
    connecting = value;
    // Only starting leaves settings mode, so after a later setError the window shows Connect and
    // Start local game rather than the settings buttons.
    if (value) {
        settingsMode = false;
        errorText.clear();
    }
}

void StartupComponent::setError(const std::string& text) {
    // Clears connecting so the buttons replace the status line; settingsMode is left as it was.
    connecting = false;
    errorText = text;
}

void StartupComponent::reloadFromConfig(const ClientConfig& config) {
    copyInto(hostBuffer, config.network.host);
    copyInto(playerNameBuffer, config.player.profile.name);
    port = config.network.port;
    fullscreen = config.window.fullscreen;
    masterVolume = static_cast<float>(config.audio.masterVolume);
    localSurvival = config.localGame.survivalEnabled;
}

void StartupComponent::show() {
    // Also cancels any connecting state and old error; a pending request is kept.
    visible = true;
    connecting = false;
    settingsMode = true;
    errorText.clear();
}

void StartupComponent::submit(StartupAction action) {
    // These two skip all checks, carry fixed default values rather than the edited fields, leave
    // errorText and connecting unchanged, and replace any earlier pending request.
    if (action == StartupAction::BackToGame || action == StartupAction::Quit) {
        pending = StartupRequest{action, "", 7777, "", true, 0.65, false};
        return;
    }
    // Checked in the order name, server, port; the first failure sets errorText and returns,
    // keeping whatever request was pending before.
    const std::string name = playerName();
    const std::string server = host();
    if (name.empty()) {
        errorText = "Enter a player name.";
        return;
    }
    // Only a local game may have an empty server; SaveSettings needs one too.
    if (action != StartupAction::StartLocalGame && server.empty()) {
        errorText = "Enter a server address.";
        return;
    }
    // InputInt does not clamp, so typed values such as 0 or 70000 are rejected here.
    if (port < 1 || port > 65535) {
        errorText = "Port must be between 1 and 65535.";
        return;
    }
    pending = StartupRequest{action,       server, port, name, fullscreen, static_cast<double>(masterVolume),
                             localSurvival};
    // SaveSettings stores its request without entering the connecting state, so the settings
    // buttons stay.
    if (action == StartupAction::Connect || action == StartupAction::StartLocalGame) {
        connecting = true;
    }
    errorText.clear();
}

void StartupComponent::draw() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 size(windowWidth, windowHeight);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // Re-centred in the work area every frame; with pivot (0, 0) the position is the top-left
    // corner, hence the half-size offset.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + (viewport->WorkSize.x - size.x) * 0.5f,
                                   viewport->WorkPos.y + (viewport->WorkSize.y - size.y) * 0.5f),
                            ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::Begin("MossGrid startup", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    {
        // Body font for the whole window; the nested scope switches to the title font only for the
        // title, and the title is measured while that font is active.
        const ScopedFont body(bodyFont);
        {
            const ScopedFont heading(titleFont);
            ImGui::SetCursorPosX((windowWidth - ImGui::CalcTextSize(title).x) * 0.5f);
            ImGui::TextUnformatted(title);
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();

        ImGui::PushItemWidth(440.0f);
        ImGui::InputText("Player name", playerNameBuffer, playerNameCapacity);
        ImGui::InputText("Server", hostBuffer, hostCapacity);
        // Steps of 0 hide the +/- buttons, leaving a plain number field.
        ImGui::InputInt("Port", &port, 0, 0);
        // AlwaysClamp keeps values typed into the slider inside 0 to 1 as well.
        ImGui::SliderFloat("Master volume", &masterVolume, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
        ImGui::PopItemWidth();
        ImGui::Checkbox("Fullscreen", &fullscreen);
        ImGui::Checkbox("Enable survival for local games", &localSurvival);
        if (settingsMode) {
            ImGui::TextDisabled("Server and player-name changes apply on the next connection.");
        }
        ImGui::Spacing();

        if (!errorText.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.35f, 0.3f, 1.0f));
            ImGui::TextWrapped("%s", errorText.c_str());
            ImGui::PopStyleColor();
            ImGui::Spacing();
        }

        // While connecting, the status line takes the place of every button, Quit included.
        if (connecting) {
            ImGui::TextWrapped("%s", statusText.empty() ? "Connecting and downloading the world..."
                                                        : statusText.c_str());
        } else {
            const ImVec2 button(190.0f, 50.0f);
            if (settingsMode) {
                if (ImGui::Button("Save settings", button)) {
                    submit(StartupAction::SaveSettings);
                }
                ImGui::SameLine();
                if (ImGui::Button("Back to game", button)) {
                    submit(StartupAction::BackToGame);
                }
            } else {
                if (ImGui::Button("Connect", button)) {
                    submit(StartupAction::Connect);
                }
                ImGui::SameLine();
                if (ImGui::Button("Start local game", button)) {
                    submit(StartupAction::StartLocalGame);
                }
            }
            ImGui::SameLine();
            if (ImGui::Button("Quit", ImVec2(150.0f, 50.0f))) {
                submit(StartupAction::Quit);
            }
        }
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
