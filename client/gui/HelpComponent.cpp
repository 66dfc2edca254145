/*
 * Builds the help text as padded lines and draws it in a centred window. helpLine pads each key to
 * helpKeyWidth characters, and helpKeyText and helpDescriptionText split a line again at that
 * column. draw uses this split to put every description in one measured column, because blank
 * padding lines up only in a fixed-width font. The section list is built on the first call to
 * helpSections and shared by every later call.
 */
#include "client/gui/HelpComponent.h"

#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"
#include "client/gui/WindowPlacement.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace Mossgrid::Client {

namespace {

using Rows = std::vector<std::pair<const char*, const char*>>;

// Turns each key and description pair into one padded line under the heading, keeping the given
// order.
HelpSection section(const char* heading, const Rows& rows) {
    HelpSection s{heading, {}};
    for (const auto& [key, description] : rows) {
        s.lines.push_back(helpLine(key, description));
    }
    return s;
}

} // namespace

std::string helpLine(const std::string& key, const std::string& description) {
    std::string line = key;
    // For example, "Esc" (3 characters) gets 18 blanks to reach 21; a key that is already 21
    // characters or longer is kept as it is, with no blanks added.
    if (line.size() < helpKeyWidth) {
        line.append(helpKeyWidth - line.size(), ' ');
    }
    return line + description;
}

std::string helpKeyText(const std::string& line) {
    // The search runs backward from the key column's last character to the last non-blank, so the
    // padding is dropped: for "Esc" plus 18 blanks, end is 2 and the result is "Esc". A key part
    // that is all blanks gives an empty string.
    const std::size_t end = line.find_last_not_of(' ', helpKeyWidth - 1);
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

std::string helpDescriptionText(const std::string& line) {
    // Everything from column 21 on; a line of 21 characters or fewer has no description.
    return line.size() > helpKeyWidth ? line.substr(helpKeyWidth) : std::string();
}

const std::vector<HelpSection>& helpSections() {
    static const std::vector<HelpSection> sections = {
        section("Movement", {{"W / A / S / D", "Move / swim toward view"},
                             {"Space", "Jump / swim or fly up"},
                             {"Shift", "Sprint / swim or fly down"},
                             {"Double-tap Space", "Toggle flying"}}),
        section("Camera", {{"Mouse", "Look"},
                           {"Mouse wheel", "Change FOV / zoom"},
                           {"Esc", "Release mouse"},
                           {"Click game window", "Capture mouse"}}),
        section("Survival", {{"R", "Refill pack from targeted water"}}),
        section("Building / Materials", {{"B", "Enter / exit block editing mode"},
                                         {"Right click", "Place / apply brush while editing"},
                                         {"Left click", "Remove / apply brush while editing"},
                                         {"Middle click / O", "Cycle plane orientation"},
                                         {"V", "Cycle brush shape: plane / cube"},
                                         {"[ / ]", "Decrease / increase brush radius"},
                                         {"Delete", "Remove backup key while editing"},
                                         {"F2", "Material menu"}}),
        section("Chat / Commands", {{"T / Enter", "Open chat"},
                                    {"Plain text", "Send multiplayer chat"},
                                    {"/command", "Run a server command (admin only)"},
                                    {"/time /weather", "Manage time and weather"},
                                    {"/watercycle", "Inspect/test the natural water cycle"},
                                    {"/position", "Show your coordinates"},
                                    {"/teleport ID X Y Z", "Teleport a player"},
                                    {"/players", "List connected players"},
                                    {"Esc", "Close chat / open settings"}}),
        section("UI", {{"F1", "Toggle this help screen"},
                       {"F3", "Toggle debug info"},
                       {"`", "Toggle console"},
                       {"Ctrl+Q", "Quit"}}),
    };
    return sections;
}

HelpComponent::HelpComponent() : font(loadFont("OpenSans-Regular.ttf", 15.0f)) {}

void HelpComponent::draw() {
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    // The size and position from centredWithin apply once, so afterwards the player can move or
    // resize the window.
    const WindowPlacement placement = centredWithin(screen, ImVec2(560.0f, 520.0f));
    ImGui::SetNextWindowSize(placement.size, ImGuiCond_Once);
    ImGui::SetNextWindowPos(placement.position, ImGuiCond_Once);
    ImGui::SetNextWindowBgAlpha(0.82f);
    ImGui::Begin("Help / Controls", nullptr, ImGuiWindowFlags_NoCollapse);
    {
        ScopedFont scoped(font);
        // Blanks line the descriptions up only in a fixed-width font; in the
        // window's proportional one the description part starts at a column
        // just past the widest key instead.
        float widestKey = 0.0f;
        // The first pass measures every key in the scoped font, so the description column clears
        // the widest key across all sections.
        for (const HelpSection& s : helpSections()) {
            for (const std::string& line : s.lines) {
                widestKey = std::max(widestKey, ImGui::CalcTextSize(helpKeyText(line).c_str()).x);
            }
        }
        // The gap after the widest key is two font sizes, which is 30 pixels when the 15-pixel
        // font was loaded.
        const float descriptionX = ImGui::GetCursorPosX() + widestKey + 2.0f * ImGui::GetFontSize();
        bool first = true;
        for (const HelpSection& s : helpSections()) {
            // Spacing goes only between sections, not before the first one.
            if (!first) {
                ImGui::Spacing();
            }
            first = false;
            ImGui::TextUnformatted(s.heading.c_str());
            ImGui::Separator();
            for (const std::string& line : s.lines) {
                ImGui::TextUnformatted(helpKeyText(line).c_str());
                // SameLine with an absolute x puts every description at the same column, however
                // wide its key is.
                ImGui::SameLine(descriptionX);
                ImGui::TextUnformatted(helpDescriptionText(line).c_str());
            }
        }
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
