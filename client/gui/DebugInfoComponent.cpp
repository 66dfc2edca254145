/*
 * Builds the F3 debug text and draws it in a translucent window at the top left of the screen.
 * draw calls refreshText first, which rebuilds the text from the frame rate, the player's position
 * and speed (copied under the world mutex when one is set), the average draw time and the survival
 * status, and calls countFrame last. The frames counted and the times added by addDrawTime between
 * two measurements give the next frame-rate and draw-time figures. setPlayer and setStatus only
 * store what later refreshes read.
 */
#include "client/gui/DebugInfoComponent.h"

#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"
#include "client/gui/SurvivalFigures.h"
#include "core/Player.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <iomanip>
#include <optional>
#include <sstream>

namespace Mossgrid::Client {

// Every figure prints in fixed notation with two decimals, and the fractions are multiplied by 100
// to give percentages, so a fraction of 0.5 prints as 50.00%.
std::string survivalDebugText(const Net::SurvivalStatus& status) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    // The text starts with two line breaks, which leaves one blank line after the draw-time line
    // that refreshText writes before appending it.
    out << "\n\nSurvival: " << (status.enabled ? "enabled" : "disabled");
    if (status.enabled) {
        out << "\nHealth: " << status.health << " / " << status.maxHealth << " ("
            << healthFraction(status) * 100.0 << "%)"
            << "\nPack water: " << status.waterMl << " / " << status.packCapacityMl << " ml"
            << "\nPending thirst: " << status.pendingThirstMl << " ml"
            << "\nEffective water: " << effectiveWaterMl(status) << " ml (" << waterFraction(status) * 100.0
            << "%)"
            << "\nEmpty time: " << status.emptySeconds << " s"
            << "\nGrace remaining: " << graceRemainingSeconds(status) << " s"
            << "\nSurvival state: " << survivalStateName(status);
    }
    return out.str();
}

// Nanoseconds since the system clock's epoch; this clock can be set back, which the due check in
// refreshText allows for.
std::int64_t DebugInfoComponent::systemClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DebugInfoComponent::DebugInfoComponent(Clock clock)
    : clock(std::move(clock)), font(loadFont("OpenSans-Regular.ttf", 15.0f)) {}

void DebugInfoComponent::setPlayer(const Player* newPlayer, std::mutex* newWorldMutex) {
    player = newPlayer;
    worldMutex = newWorldMutex;
}

void DebugInfoComponent::setStatus(const Net::SurvivalStatus& newStatus) {
    status = newStatus;
    hasStatus = true;
}

void DebugInfoComponent::refreshText() {
    if (player == nullptr) {
        return;
    }
    const std::int64_t now = clock();
    // The system clock may be set back; a time before the last update counts
    // as due, so that the text never freezes until the clock catches up.
    const auto due = [now](std::int64_t last, std::int64_t interval) {
        return now < last || now - last >= interval;
    };
    if (!due(lastTextUpdate, textIntervalNs)) {
        return;
    }
    // Frames per millisecond, times 1000: 31 frames over 520 ms gives 31 / 520 * 1000 ≈ 59.6 fps.
    // A clock set back makes elapsedMs zero or negative, which gives 0.
    if (due(lastFpsUpdate, measureIntervalNs)) {
        const std::int64_t elapsedMs = (now - lastFpsUpdate) / 1'000'000;
        fps = elapsedMs > 0 ? static_cast<float>(frameCount) / static_cast<float>(elapsedMs) * 1000.0f : 0.0f;
        // No frame counted (a window just shown): 0 rather than 0 / 0.
        averageDrawTimeMs = frameCount > 0 ? drawTimeSumMs / static_cast<float>(frameCount) : 0.0f;
        // Both sums restart here, so the next figures cover only the frames after this
        // measurement.
        frameCount = 0;
        drawTimeSumMs = 0.0f;
        lastFpsUpdate = now;
    }

    Gl::Point position;
    Gl::Vector speed;
    {
        // The lock is taken only when a mutex was given, and is held only while the two values are
        // copied, so the formatting below runs without it.
        std::optional<std::lock_guard<std::mutex>> lock;
        if (worldMutex != nullptr) {
            lock.emplace(*worldMutex);
        }
        position = player->position;
        speed = player->speed;
    }
    std::ostringstream out;
    // Each precision applies to all the output after it: two decimals for FPS, five for position
    // and speed, and three for draw time.
    out << std::fixed << std::setprecision(2) << "FPS: " << fps << "\n";
    out << std::setprecision(5) << "Player pos: " << position << "\n"
        << "Player speed: " << speed << "\n";
    out << std::setprecision(3) << "Draw time (ms): " << averageDrawTimeMs;
    if (hasStatus) {
        out << survivalDebugText(status);
    }
    text = out.str();
    lastTextUpdate = now;
}

float DebugInfoComponent::windowHeight() const {
    if (!hasStatus) {
        return 100.0f;
    }
    return status.enabled ? 210.0f : 125.0f;
}

void DebugInfoComponent::draw() {
    refreshText();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The survival figures take 13 lines, which the fixed heights leave a
    // pixel short of in the 15-pixel font: the window grows to its text, so
    // that no line is cut and no scrollbar appears.
    const ImFont* textFont = font != nullptr ? font : ImGui::GetFont();
    // The height of the whole text, line breaks included, at the font's own size; the FLT_MAX
    // width means no wrapping.
    const float textHeight =
        textFont->CalcTextSizeA(textFont->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).y;
    const float height = std::max(windowHeight(), textHeight + 2.0f * ImGui::GetStyle().WindowPadding.y);
    // The position applies only the first time the window is ever used, while the size is set
    // again each frame: a third of the viewport's width and the height computed above.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x / 3.0f, height), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.2f);
    ImGui::Begin("Debug Info", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    {
        ScopedFont scoped(font);
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    ImGui::End();
    // This runs after refreshText has reset the count, so the frame drawn now counts toward the
    // next measurement.
    countFrame();
}

} // namespace Mossgrid::Client
