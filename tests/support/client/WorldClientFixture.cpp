/*
 * A gtest fixture that builds the client's WorldClient inside the test process, in a temporary
 * directory that is also the working directory while the test runs. A test edits toml, calls
 * start, then drives frames through runFramesUntil or the helpers built on it. submit,
 * startFailed, joinServer and consoleHasLineStartingWith all dereference client, so they need
 * start to have run first.
 */
#include "tests/support/client/WorldClientFixture.h"

#include <cstdio>
#include <thread>

namespace Mossgrid::Test {

using Clock = std::chrono::steady_clock;

WorldClientFixture::WorldClientFixture()
    : toml(dir.path()), previousDirectory(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    toml.width = 800;
    toml.height = 600;
}

WorldClientFixture::~WorldClientFixture() {
    // The client is destroyed before the working directory goes back, so files it writes on
    // shutdown, such as imgui.ini, land in the temporary directory.
    client.reset();
    std::filesystem::current_path(previousDirectory);
}

Client::WorldClient& WorldClientFixture::start() {
    configPath = toml.write();
    client = std::make_unique<Client::WorldClient>(configPath.string(), false);
    return *client;
}

bool WorldClientFixture::runFramesUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        // The condition is checked before each frame, so one already true returns without running
        // a frame; a false from frame() ends the wait at once.
        if (Clock::now() > end || !client->frame()) {
            return false;
        }
        // A short pause between frames lets background work such as connecting make progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void WorldClientFixture::submit(Client::StartupAction action, const std::string& host, int port) {
    // snprintf cuts a long host down to the buffer and always ends it with a terminator.
    std::snprintf(client->startup->hostBuffer, sizeof client->startup->hostBuffer, "%s", host.c_str());
    client->startup->port = port;
    client->startup->submit(action);
}

bool WorldClientFixture::startFailed() {
    return runFramesUntil([this] { return !client->startup->errorText.empty(); }, std::chrono::seconds(60));
}

bool WorldClientFixture::joinServer(unsigned short port) {
    submit(Client::StartupAction::Connect, "127.0.0.1", port);
    const bool ended =
        runFramesUntil([&] { return client->inGame.load() || !client->startup->errorText.empty(); },
                       std::chrono::seconds(60));
    // The loop also ends on an error or timeout, so inGame is read again to tell an entered game
    // from those.
    if (!ended || !client->inGame) {
        ADD_FAILURE() << "no game entered: " << client->startup->errorText;
        return false;
    }
    return true;
}

bool WorldClientFixture::consoleHasLineStartingWith(const std::string& prefix) const {
    for (const std::string& line : client->console->getLines()) {
        // rfind from position 0 matches only at the start of the line.
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace Mossgrid::Test
