#pragma once

#include "client/gui/GuiComponent.h"
#include "net/EnvironmentMessages.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct ImFont;

namespace Mossgrid {
class Player;
}

namespace Mossgrid::Client {

// The survival part of the debug text: "\n\nSurvival: enabled" with the
// figures, or "\n\nSurvival: disabled".
std::string survivalDebugText(const Net::SurvivalStatus& status);

// Frame rate, player position and speed, draw time and the survival figures
// in the top left corner (F3). The text is rebuilt at most every 100 ms; the
// frame rate and average draw time are measured over at least 500 ms.
//
// Everything but `draw` works without Dear ImGui.
class DebugInfoComponent : public GuiComponent {
public:
    // Nanoseconds of the system clock (or a test's clock).
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t textIntervalNs = 100'000'000;
    static constexpr std::int64_t measureIntervalNs = 500'000'000;

    static std::int64_t systemClockNanoseconds();

    // Loads "OpenSans-Regular.ttf" at 15 pixels.
    explicit DebugInfoComponent(Clock clock = systemClockNanoseconds);

    // The player whose position and speed are shown, read under
    // `worldMutex` when one is given (the world engine moves it); neither is
    // owned. Null shows nothing until a player is set.
    void setPlayer(const Player* player, std::mutex* worldMutex);
    // The newest survival status from the server.
    void setStatus(const Net::SurvivalStatus& status);
    // Adds one frame's drawing time; the frame loop calls it while the
    // window is visible.
    void addDrawTime(float milliseconds) { drawTimeSumMs += milliseconds; }

    // Rebuilds the text when it is due (`draw` does this first).
    void refreshText();
    // Counts one drawn frame (`draw` does this last).
    void countFrame() { ++frameCount; }

    const std::string& getText() const { return text; }
    float getFps() const { return fps; }
    float getAverageDrawTimeMs() const { return averageDrawTimeMs; }
    // 100 px without a status, 125 with survival disabled, 210 with it enabled.
    float windowHeight() const;

    void draw() override;

private:
    Clock clock;
    std::int64_t lastTextUpdate = 0;
    std::int64_t lastFpsUpdate = 0;
    std::int32_t frameCount = 0;
    float fps = 0.0f;
    float drawTimeSumMs = 0.0f;
    float averageDrawTimeMs = 0.0f;
    std::string text;
    const Player* player = nullptr;
    std::mutex* worldMutex = nullptr;
    Net::SurvivalStatus status;
    bool hasStatus = false;
    ImFont* font;
};

} // namespace Mossgrid::Client
