#include "client/gui/BlockMenuComponent.h"

#include "client/gui/Fonts.h"
#include "client/gui/ScopedFont.h"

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
    const float width = 0.25f * screen.x;
    const float height = 300.0f;
    // Once: centred the first time only, so that a moved window stays put.
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Once);
    ImGui::SetNextWindowPos(ImVec2((screen.x - width) / 2.0f, (screen.y - height) / 2.0f), ImGuiCond_Once);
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
