#pragma once

#include "client/app/ClientConfig.h"
#include "client/gui/GuiComponent.h"

#include <cstdint>
#include <optional>
#include <string>

struct ImFont;

namespace Mossgrid::Client {

enum class StartupAction : std::int32_t {
    Connect = 0,
    StartLocalGame = 1,
    SaveSettings = 2,
    BackToGame = 3,
    Quit = 4,
};

// What a button of the start screen asks the world object to do.
struct StartupRequest {
    StartupAction action = StartupAction::Quit;
    std::string host;
    std::int32_t port = 7777;
    std::string playerName;
    bool fullscreen = true;
    double masterVolume = 0.65;
    bool localSurvival = false;

    friend bool operator==(const StartupRequest&, const StartupRequest&) = default;
};

// The start screen: player name, server, port, volume and switches, with the
// buttons Connect, Start local game and Quit; opened again during a game (Esc)
// in its settings mode with Save settings, Back to game and Quit. It never acts
// itself: a button leaves one pending request, which the world object takes
// once a frame.
//
// Everything but `draw` works without drawing (the constructor needs a Dear
// ImGui context for its fonts).
class StartupComponent : public GuiComponent {
public:
    static constexpr std::size_t hostCapacity = 256;      // bytes, terminator included
    static constexpr std::size_t playerNameCapacity = 65; // bytes, terminator included

    explicit StartupComponent(const ClientConfig& config);

    void draw() override;

    // Moves the pending request out; empty when there is none.
    std::optional<StartupRequest> takePendingAction();
    // A game is being started (or no longer); starting clears the settings
    // mode and the error.
    void setConnecting(bool value);
    // Starting failed: the text is shown, the buttons come back.
    void setError(const std::string& text);
    // Copies the edited fields from the configuration (texts cut to their
    // buffers); flags, request and error stay.
    void reloadFromConfig(const ClientConfig& config);
    // Opens the window in its in-game settings mode.
    void show();

    // A button press: checks the fields (for the actions that carry them) and
    // replaces the pending request, or shows why not.
    void submit(StartupAction action);

    std::string host() const { return hostBuffer; }
    std::string playerName() const { return playerNameBuffer; }

    char hostBuffer[hostCapacity] = {};
    char playerNameBuffer[playerNameCapacity] = {};
    std::int32_t port = 7777;
    bool fullscreen = true;
    float masterVolume = 0.65f;
    bool localSurvival = false;
    bool connecting = false;
    // Shown in place of the buttons while `connecting`; empty shows the
    // default connecting line.
    std::string statusText;
    bool settingsMode = false;
    std::optional<StartupRequest> pending;
    std::string errorText;
    ImFont* bodyFont = nullptr;
    ImFont* titleFont = nullptr;
};

} // namespace Mossgrid::Client
