/*
 * Draws the survival HUD: a centred, input-free window at the bottom of the screen with an
 * optional warning line above two rows of ten icons, hearts from the left and drops from the
 * right. setStatus stores the latest status and the visible flag; draw recomputes the fractions
 * and the warning from it every frame through the shared survival figures. The free functions are
 * the testable pieces: the countdown text, the warning choice and how much of each icon is filled,
 * while windowHeight gives the height draw will use.
 */
#include "client/gui/SurvivalHudComponent.h"

#include "client/gui/SurvivalFigures.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Mossgrid::Client {

namespace {

void drawHeart(ImDrawList* list, ImVec2 corner, ImU32 colour) {
    // Two circles over a downward triangle, all inside the 11-pixel box from corner that iconSize
    // describes.
    list->AddCircleFilled(ImVec2(corner.x + 3.3f, corner.y + 3.3f), 2.97f, colour, 10);
    list->AddCircleFilled(ImVec2(corner.x + 7.7f, corner.y + 3.3f), 2.97f, colour, 10);
    list->AddTriangleFilled(ImVec2(corner.x + 0.66f, corner.y + 3.74f),
                            ImVec2(corner.x + 10.34f, corner.y + 3.74f),
                            ImVec2(corner.x + 5.5f, corner.y + 10.56f), colour);
}

void drawDrop(ImDrawList* list, ImVec2 corner, ImU32 colour) {
    list->AddTriangleFilled(ImVec2(corner.x + 5.5f, corner.y), ImVec2(corner.x + 1.76f, corner.y + 6.82f),
                            ImVec2(corner.x + 9.24f, corner.y + 6.82f), colour);
    list->AddCircleFilled(ImVec2(corner.x + 5.5f, corner.y + 7.04f), 3.74f, colour, 12);
}

using Shape = void (*)(ImDrawList*, ImVec2, ImU32);

// The empty icon, then the filled one over the left `fill` part of it.
void drawIcon(ImDrawList* list, Shape shape, ImVec2 corner, float fill, ImU32 empty, ImU32 full) {
    constexpr float size = SurvivalHudComponent::iconSize;
    shape(list, corner, empty);
    // The full shape is drawn over the empty one, clipped to the left fill * 11 pixels; fill 0.5
    // shows the left 5.5 pixels in full colour.
    if (fill > 0.0f) {
        list->PushClipRect(corner, ImVec2(corner.x + fill * size, corner.y + size), true);
        shape(list, corner, full);
        list->PopClipRect();
    }
}

} // namespace

std::string packEmptyCountdown(double remainingSeconds) {
    // Rounded once, before the split: splitting first could show "0:60".
    const double seconds = std::round(remainingSeconds);
    // Example: 59.6 rounds to 60, giving minutes 1 and seconds 0, printed "1:00"; 125.4 gives
    // "2:05".
    const double minutes = std::floor(seconds / 60.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f:%02.0f", minutes, seconds - minutes * 60.0);
    return text;
}

SurvivalWarning survivalWarning(const Net::SurvivalStatus& status) {
    using Kind = SurvivalWarning::Kind;
    if (status.health <= 0.0) {
        return {Kind::Incapacitated, "INCAPACITATED"};
    }
    if (status.waterMl <= 0.0) {
        // Computed here without the clamp of graceRemainingSeconds; only a positive value shows
        // the countdown.
        const double remaining = status.emptyGraceSeconds - status.emptySeconds;
        if (remaining > 0.0) {
            // At most 63 characters, as the line has always been bounded.
            return {Kind::PackEmpty, ("PACK EMPTY  " + packEmptyCountdown(remaining)).substr(0, 63)};
        }
        return {Kind::Dehydration, "DEHYDRATION DAMAGE"};
    }
    // Positive water: kind None and empty text, so draw shows no line.
    return {};
}

float iconFill(double fraction, int index) {
    // Icon index covers the fraction from index/10 to (index+1)/10. Example: 0.45 gives 1 for
    // icons 0 to 3, 0.5 for icon 4 and 0 from icon 5 on.
    const double value = fraction * 10.0 - index;
    return value > 0.0 ? static_cast<float>(std::min(value, 1.0)) : 0.0f;
}

float SurvivalHudComponent::windowHeight(const Net::SurvivalStatus& status) {
    // The same choice draw makes, so a caller can learn the HUD's height without drawing.
    return survivalWarning(status).kind == SurvivalWarning::Kind::None ? heightWithoutWarning
                                                                       : heightWithWarning;
}

void SurvivalHudComponent::setStatus(const Net::SurvivalStatus& newStatus) {
    status = newStatus;
    // draw also returns early on a disabled status, whatever visible says.
    visible = status.enabled;
}

void SurvivalHudComponent::draw() {
    if (!status.enabled) {
        return;
    }
    const double health = healthFraction(status);
    const double water = waterFraction(status);
    const SurvivalWarning warning = survivalWarning(status);
    const bool hasWarning = warning.kind != SurvivalWarning::Kind::None;
    const float height = hasWarning ? heightWithWarning : heightWithoutWarning;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    // Centred horizontally, with its bottom bottomMargin above the bottom of the work area.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + (viewport->WorkSize.x - width) / 2.0f,
                                   viewport->WorkPos.y + viewport->WorkSize.y - height - bottomMargin),
                            ImGuiCond_Always);
    // Zero padding puts the warning text at the window's top-left, so the icon offsets below are
    // taken from the window origin alone; it is pushed before Begin, which reads it, and popped
    // after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("Survival status", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs |
                     ImGuiWindowFlags_NoNavFocus);

    if (hasWarning) {
        const char* begin = warning.text.data();
        const char* end = begin + warning.text.size();
        const ImVec4 colour = warning.kind == SurvivalWarning::Kind::Incapacitated
                                  ? ImVec4(1.0f, 0.25f, 0.2f, 1.0f)
                                  : ImVec4(1.0f, 0.6f, 0.16f, 1.0f);
        // Centred by hand against the fixed width, since the window has no padding.
        ImGui::SetCursorPosX((width - ImGui::CalcTextSize(begin, end).x) / 2.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::TextUnformatted(begin, end);
        ImGui::PopStyleColor();
    }

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    // With a warning the icons sit 17 pixels down, below the text line, which is why
    // heightWithWarning is 16 more than heightWithoutWarning.
    const float rowY = origin.y + (hasWarning ? 17.0f : 1.0f);
    for (int i = 0; i < iconCount; ++i) {
        const float step = iconPitch * static_cast<float>(i);
        drawIcon(list, drawHeart, ImVec2(origin.x + step, rowY), iconFill(health, i),
                 IM_COL32(70, 25, 25, 210), IM_COL32(220, 35, 32, 255));
        // Drops mirror the hearts: drop 0 spans x 245 to 256 and drop 9 starts at 137, while the
        // hearts span 0 to 119, leaving a gap in the middle.
        drawIcon(list, drawDrop, ImVec2(origin.x + width - iconSize - step, rowY), iconFill(water, i),
                 IM_COL32(12, 28, 52, 225), IM_COL32(0, 65, 205, 255));
    }

    ImGui::End();
    ImGui::PopStyleVar();
}

} // namespace Mossgrid::Client
