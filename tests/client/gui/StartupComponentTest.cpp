// The start screen's logic without drawing: the checks of a submission, the
// one pending request and the fields copied from the configuration.

#include "client/gui/StartupComponent.h"
#include "client/gui/Fonts.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using Mossgrid::Client::ClientConfig;
using Mossgrid::Client::StartupAction;
using Mossgrid::Client::StartupComponent;
using Mossgrid::Client::StartupRequest;

// A Dear ImGui context without a window: enough for the constructor, whose
// fonts are missing here and so stay null.
class StartScreen : public ::testing::Test {
protected:
    // The configured values differ from the fixed ones BackToGame and Quit carry (port 7777,
    // volume 0.65, fullscreen on, survival off), so a request shows which source it was built
    // from.
    StartScreen() {
        ImGui::CreateContext();
        Mossgrid::Client::setFontsDirectory("no-such-fonts-directory");
        config.network.host = "moss.example";
        config.network.port = 7000;
        config.player.profile.name = "Ada";
        config.window.fullscreen = false;
        config.audio.masterVolume = 0.5;
        config.localGame.survivalEnabled = true;
        // The component reads its starting fields from config when constructed, so config must be
        // filled in before emplace.
        screen.emplace(config);
    }
    // screen is destroyed while the Dear ImGui context still exists, and the fonts directory is
    // set back to "fonts" for later tests.
    ~StartScreen() override {
        screen.reset();
        Mossgrid::Client::setFontsDirectory("fonts");
        ImGui::DestroyContext();
    }

    // snprintf writes at most the buffer's size including the terminator, so an over-long name or
    // host is cut to fit the fixed buffer.
    void setFields(const std::string& name, const std::string& host, int port) {
        std::snprintf(screen->playerNameBuffer, sizeof screen->playerNameBuffer, "%s", name.c_str());
        std::snprintf(screen->hostBuffer, sizeof screen->hostBuffer, "%s", host.c_str());
        screen->port = port;
    }

    ClientConfig config;
    std::optional<StartupComponent> screen;
};

TEST_F(StartScreen, StartsFromTheConfiguration) {
    EXPECT_TRUE(screen->visible);
    EXPECT_EQ(screen->host(), "moss.example");
    EXPECT_EQ(screen->playerName(), "Ada");
    EXPECT_EQ(screen->port, 7000);
    EXPECT_FALSE(screen->fullscreen);
    EXPECT_FLOAT_EQ(screen->masterVolume, 0.5f);
    EXPECT_TRUE(screen->localSurvival);
    EXPECT_FALSE(screen->connecting);
    EXPECT_FALSE(screen->settingsMode);
    EXPECT_FALSE(screen->takePendingAction().has_value());
    EXPECT_EQ(screen->bodyFont, nullptr);
    EXPECT_EQ(screen->titleFont, nullptr);
}

// Checks run name, then host, then port, so an empty name wins over an empty host and port 0. A
// host is required for Connect and SaveSettings but not StartLocalGame, and the port must be 1 to
// 65535 for all three, a local game included. Blank text counts as given. An accepted request
// takes fullscreen, volume and survival from the screen, clears the error and sets connecting
// unless it is SaveSettings.
TEST_F(StartScreen, SubmissionsAreCheckedInOrder) {
    struct Case {
        const char* name;
        StartupAction action;
        std::string playerName;
        std::string host;
        int port;
        std::string error; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"empty name before anything else", StartupAction::Connect, "", "", 0, "Enter a player name."},
        {"empty host for connect", StartupAction::Connect, "Ada", "", 0, "Enter a server address."},
        {"empty host for save", StartupAction::SaveSettings, "Ada", "", 7777, "Enter a server address."},
        {"empty host for a local game", StartupAction::StartLocalGame, "Ada", "", 7777, ""},
        {"port 0", StartupAction::Connect, "Ada", "h", 0, "Port must be between 1 and 65535."},
        {"negative port", StartupAction::StartLocalGame, "Ada", "", -1, "Port must be between 1 and 65535."},
        {"port 65536", StartupAction::SaveSettings, "Ada", "h", 65536, "Port must be between 1 and 65535."},
        {"port 1", StartupAction::Connect, "Ada", "h", 1, ""},
        {"port 65535", StartupAction::Connect, "Ada", "h", 65535, ""},
        {"blank name and host are texts", StartupAction::Connect, "  ", " ", 7777, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a stale error, no pending request and not connecting, so the checks
        // see only this submission's effects.
        screen->errorText = "old error";
        screen->connecting = false;
        screen->pending.reset();
        setFields(c.playerName, c.host, c.port);
        screen->submit(c.action);
        const std::optional<StartupRequest> request = screen->takePendingAction();
        if (!c.error.empty()) {
            EXPECT_EQ(screen->errorText, c.error);
            EXPECT_FALSE(request.has_value());
            EXPECT_FALSE(screen->connecting);
            continue;
        }
        EXPECT_EQ(screen->errorText, "");
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(*request, (StartupRequest{c.action, c.host, c.port, c.playerName, false, 0.5, true}));
        EXPECT_EQ(screen->connecting, c.action != StartupAction::SaveSettings);
        // takePendingAction empties the single slot, so a second take finds nothing.
        EXPECT_FALSE(screen->takePendingAction().has_value());
    }
}

// With empty fields, BackToGame and Quit skip the checks. Their request carries an empty host and
// name, port 7777, fullscreen on, volume 0.65 and survival off instead of the screen's fields. The
// earlier error stays and connecting stays false.
TEST_F(StartScreen, BackToGameAndQuitCarryFixedValuesAndKeepTheError) {
    setFields("", "", 0);
    for (const StartupAction action : {StartupAction::BackToGame, StartupAction::Quit}) {
        screen->errorText = "Could not connect: refused";
        screen->submit(action);
        EXPECT_EQ(screen->takePendingAction(), (StartupRequest{action, "", 7777, "", true, 0.65, false}));
        EXPECT_EQ(screen->errorText, "Could not connect: refused");
        EXPECT_FALSE(screen->connecting);
    }
}

// There is one pending slot: a later submit before a take replaces the earlier request, whichever
// action each is.
TEST_F(StartScreen, ALaterPressReplacesTheRequestNotYetTaken) {
    screen->submit(StartupAction::SaveSettings);
    screen->submit(StartupAction::Quit);
    EXPECT_EQ(screen->takePendingAction()->action, StartupAction::Quit);
    screen->submit(StartupAction::Quit);
    screen->submit(StartupAction::Connect);
    EXPECT_EQ(screen->takePendingAction()->action, StartupAction::Connect);
    EXPECT_FALSE(screen->takePendingAction().has_value());
}

// show makes the screen visible, sets settingsMode and clears the error. setConnecting(true)
// clears settingsMode and the error, and setError ends connecting and stores the message.
TEST_F(StartScreen, ConnectingErrorAndSettingsModeFollowTheWorldObject) {
    screen->show();
    EXPECT_TRUE(screen->settingsMode);
    screen->errorText = "old";
    screen->setConnecting(true);
    EXPECT_TRUE(screen->connecting);
    EXPECT_FALSE(screen->settingsMode);
    EXPECT_EQ(screen->errorText, "");

    screen->setError("Could not connect: refused");
    EXPECT_FALSE(screen->connecting);
    EXPECT_EQ(screen->errorText, "Could not connect: refused");

    screen->visible = false;
    screen->show();
    EXPECT_TRUE(screen->visible);
    EXPECT_TRUE(screen->settingsMode);
    EXPECT_EQ(screen->errorText, "");
}

// reloadFromConfig cuts a 300-character host to 255 and a 70-character name to 64, and leaves the
// pending request and the error text untouched.
TEST_F(StartScreen, LongConfiguredTextsAreCutToTheirBuffers) {
    config.network.host = std::string(300, 'h');
    config.player.profile.name = std::string(70, 'n');
    screen->pending = StartupRequest{};
    screen->errorText = "kept";
    screen->reloadFromConfig(config);
    EXPECT_EQ(screen->host(), std::string(255, 'h'));
    EXPECT_EQ(screen->playerName(), std::string(64, 'n'));
    EXPECT_TRUE(screen->pending.has_value());
    EXPECT_EQ(screen->errorText, "kept");
}

} // namespace
