#pragma once

// The client's world object built in the test process, under the virtual
// display: a client.toml of the test's own in a temporary directory, which
// is also the working directory (Dear ImGui writes its imgui.ini there), and
// frames run by the test between its checks.

#include "client/worldClient/WorldClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/ClientProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Mossgrid::Test {

class WorldClientFixture : public ::testing::Test {
protected:
    // An 800 x 600 window.
    WorldClientFixture();
    ~WorldClientFixture() override;

    // Writes `toml` and builds the client from it.
    Client::WorldClient& start();

    // Runs frames until `done` holds; false when the window closed or the
    // time ran out first.
    bool runFramesUntil(const std::function<bool()>& done, std::chrono::seconds timeout);

    // A start-screen submission as the buttons make it.
    void submit(Client::StartupAction action, const std::string& host, int port);
    // Runs frames until the start screen shows an error; false when none came.
    bool startFailed();
    // Connects to a server on 127.0.0.1 and runs frames until the game is
    // entered; false (with the start screen's error traced) when it was not.
    bool joinServer(unsigned short port);

    // Whether some console entry begins with `prefix`.
    bool consoleHasLineStartingWith(const std::string& prefix) const;

    TempDir dir;
    ClientToml toml;
    std::filesystem::path configPath;
    std::unique_ptr<Client::WorldClient> client;

private:
    std::filesystem::path previousDirectory;
};

} // namespace Mossgrid::Test
