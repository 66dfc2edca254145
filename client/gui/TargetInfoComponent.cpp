/*
 * Turns the raycast target of each frame into a title and an info text through free functions over
 * the WorldCatalog, and shows them in a borderless box just below the screen centre. update
 * replaces both strings on a hit and clear empties them on a miss; draw only reads them, so no
 * catalog lookup happens while drawing. A type the catalog lacks gets a numbered title, and any
 * type but water gets no info text.
 */
#include "client/gui/TargetInfoComponent.h"

#include "client/play/Raycast.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

namespace Mossgrid::Client {

namespace {

// Nearest integer to part * 100 / whole, halves away from zero, in exact
// integer arithmetic; whole > 0, part >= 0.
int roundedPercent(int part, int whole) {
    // Adding whole before dividing by 2 * whole rounds halves upward. Example: 128 of 255 gives
    // 25855 / 510 = 50, and 255 of 255 gives 100.
    return (part * 200 + whole) / (2 * whole);
}

std::string byteOf255(int value) {
    return std::to_string(value) + " / 255";
}

// The most moisture a block of the type holds; 255 for a type without moisture.
int maximumMoisture(const WorldCatalog& catalog, BlockType type) {
    const WorldClass* c = catalog.find(type);
    // Used as the denominator of the soil line under a plant, so soil without moisture reads out
    // of 255.
    return c != nullptr && c->hasMoisture() ? c->moistureProperties->capacity : 255;
}

} // namespace

std::string plantStageName(std::uint8_t growth) {
    // Ranges: 0 to 31 Seedling, 32 to 95 Young, 96 to 191 Growing, 192 to 254 Mature, and only 255
    // Fully mature.
    if (growth <= 31) {
        return "Seedling";
    }
    if (growth <= 95) {
        return "Young";
    }
    if (growth <= 191) {
        return "Growing";
    }
    if (growth <= 254) {
        return "Mature";
    }
    return "Fully mature";
}

std::string targetTitle(const WorldCatalog& catalog, BlockType type) {
    const WorldClass* c = catalog.find(type);
    if (c == nullptr) {
        // Words from a server or a file can carry ids this client does not
        // know; the window names them instead of failing every frame.
        return "Unknown block " + std::to_string(toInt(type));
    }
    std::string name = c->name;
    // Guards front() against an empty catalog name; toupper gets an unsigned char value, as it
    // requires for bytes above 127.
    if (!name.empty()) {
        name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
    }
    return name;
}

std::string targetInfoText(const WorldCatalog& catalog, const BlockData& block,
                           const std::optional<BlockData>& below) {
    const int quantity = block.quantity();
    const int moisture = block.moisture();
    // Water is handled before the catalog lookup, so it is described even when the catalog lacks
    // it; quantity 255 reads "255 / 255  (6375 ml)".
    if (block.type() == BlockType::Water) {
        return "Water: " + byteOf255(quantity) + "  (" + std::to_string(quantity * 25) + " ml)";
    }
    const WorldClass* c = catalog.find(block.type());
    if (c == nullptr) {
        return {};
    }
    if (c->hasPlant()) {
        // The quantity byte serves as the growth value, so the stage and the growth percent come
        // from the same number.
        std::string text = plantStageName(block.quantity()) +
                           "  |  Growth: " + std::to_string(roundedPercent(quantity, 255)) + "%" +
                           "\nStored water: " + byteOf255(moisture) +
                           "  |  Drought stress: " + byteOf255(block.plantStress());
        // The soil line appears only when the caller passed the block below.
        if (below) {
            text += "  |  Soil moisture: " + std::to_string(below->moisture()) + " / " +
                    std::to_string(maximumMoisture(catalog, below->type()));
        }
        return text;
    }
    if (c->hasMoisture()) {
        const int maximum = c->moistureProperties->capacity;
        // Moisture above the capacity counts as 100%, and a capacity of 0 shows 0% instead of
        // dividing by zero. Example: 150 of 200 gives 75%.
        const int percent = maximum > 0 ? roundedPercent(std::min(moisture, maximum), maximum) : 0;
        return "Moisture: " + std::to_string(moisture) + " / " + std::to_string(maximum) + "  (" +
               std::to_string(percent) + "%)";
    }
    return {};
}

void TargetInfoComponent::update(const RaycastResult& target, const std::optional<BlockData>& below) {
    if (!target.hit) {
        clear();
        return;
    }
    targeted = true;
    // Only a pointer to the catalog is kept, so it must still be alive here.
    title = targetTitle(*catalog, target.block.type());
    info = targetInfoText(*catalog, target.block, below);
}

void TargetInfoComponent::clear() {
    targeted = false;
    title.clear();
    info.clear();
}

void TargetInfoComponent::draw() {
    if (!targeted) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Pivot (0.5, 0) centres the box horizontally on a point 18 pixels below the screen centre,
    // under the crosshair.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2.0f,
                                   viewport->WorkPos.y + viewport->WorkSize.y / 2.0f + 18.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.62f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 5.0f));
    ImGui::Begin("Target information", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs |
                     ImGuiWindowFlags_NoNavFocus);

    const char* titleBegin = title.data();
    const char* titleEnd = titleBegin + title.size();
    const char* infoBegin = info.data();
    const char* infoEnd = infoBegin + info.size();
    const float titleWidth = ImGui::CalcTextSize(titleBegin, titleEnd).x;
    const float infoWidth = info.empty() ? 0.0f : ImGui::CalcTextSize(infoBegin, infoEnd).x;
    // With AlwaysAutoResize the window is as wide as its widest line; a shorter title is shifted
    // right by half the difference to sit centred over the info.
    if (titleWidth < infoWidth) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (infoWidth - titleWidth) / 2.0f);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.95f, 0.95f, 1.0f));
    ImGui::TextUnformatted(titleBegin, titleEnd);
    ImGui::PopStyleColor();
    if (!info.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.78f, 0.86f, 0.92f, 1.0f));
        ImGui::TextUnformatted(infoBegin, infoEnd);
        ImGui::PopStyleColor();
    }

    ImGui::End();
    ImGui::PopStyleVar();
}

} // namespace Mossgrid::Client
