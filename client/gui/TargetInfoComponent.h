#pragma once

#include "client/gui/GuiComponent.h"
#include "core/BlockData.h"
#include "core/WorldCatalog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Mossgrid::Client {

struct RaycastResult;

// "Seedling", "Young", "Growing", "Mature" or "Fully mature" for a growth byte.
std::string plantStageName(std::uint8_t growth);

// The catalog name of the type with its first character in upper case, for
// example "Water"; "Unknown block <id>" for a type the catalog does not know.
std::string targetTitle(const WorldCatalog& catalog, BlockType type);

// What the target window says about a block: its water, its plant state
// (with the moisture of the block below it, when given) or its moisture;
// empty for a type that has none of these.
std::string targetInfoText(const WorldCatalog& catalog, const BlockData& block,
                           const std::optional<BlockData>& below);

// The name and state of the block under the crosshair, in a small box just
// below the screen's centre. Shown while it has a target.
class TargetInfoComponent : public GuiComponent {
public:
    // The catalog is not owned and must outlive the window.
    explicit TargetInfoComponent(const WorldCatalog& catalog) : catalog(&catalog) {}

    // Takes the target of this frame; `below` is the block under a plant
    // target, when that lies in the world. No hit clears the window.
    void update(const RaycastResult& target, const std::optional<BlockData>& below = std::nullopt);
    void clear();

    bool hasTarget() const { return targeted; }
    const std::string& getTitle() const { return title; }
    const std::string& getInfo() const { return info; }

    void draw() override;

private:
    const WorldCatalog* catalog;
    bool targeted = false;
    std::string title;
    std::string info;
};

} // namespace Mossgrid::Client
