#include "client/gui/BlockMenuComponent.h"

#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"
#include "client/gui/WindowPlacement.h"

#include <imgui.h>

#include <optional>

namespace Mossgrid::Client {

BlockMenuComponent::BlockMenuComponent(const WorldCatalog& catalog)
    : font(loadFont("OpenSans-Regular.ttf", 15.0f)), catalog(&catalog) {}

void BlockMenuComponent::select(BlockType type) {
    visible = false;
    selectedType = type;
    if (onSelect) {
        onSelect(type);
    }
}

void BlockMenuComponent::draw() {
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    // Once: centred the first time only, so that a moved window stays put.
    const WindowPlacement placement = centredWithin(screen, ImVec2(0.25f * screen.x, 300.0f));
    ImGui::SetNextWindowSize(placement.size, ImGuiCond_Once);
    ImGui::SetNextWindowPos(placement.position, ImGuiCond_Once);
    ImGui::SetNextWindowBgAlpha(0.5f);
    ImGui::Begin("Block menu", nullptr, 0);
    std::optional<BlockType> chosen;
    {
        ScopedFont scoped(font);
        for (const auto& [type, name] : catalog->blockMenuTypes()) {
            if (ImGui::MenuItem(name.c_str(), nullptr, type == selectedType, true)) {
                chosen = type;
            }
        }
    }
    // The callback runs after the items, so that what it changes cannot
    // affect the list being drawn.
    if (chosen) {
        select(*chosen);
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
