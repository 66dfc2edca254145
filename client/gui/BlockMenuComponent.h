#pragma once

#include "client/gui/GuiComponent.h"
#include "core/BlockType.h"
#include "core/WorldCatalog.h"

#include <functional>

struct ImFont;

namespace Mossgrid::Client {

// The menu of placeable block types (F2). Choosing one hides the menu; the
// choice is what a right click places. The selection belongs to the window,
// which lives as long as the client, so it carries over from one game to the next.
class BlockMenuComponent : public GuiComponent {
public:
    using SelectCallback = std::function<void(BlockType)>;

    // Loads "OpenSans-Regular.ttf" at 15 pixels. The catalog is not owned and
    // must outlive the window.
    explicit BlockMenuComponent(const WorldCatalog& catalog);

    // The handling of a chosen item: hides the menu, keeps the type and calls
    // `onSelect` with it (also when it was already selected).
    void select(BlockType type);

    void draw() override;

    // Read and set directly by the agent, without the callback.
    BlockType selectedType = BlockType::Grass;
    // Called after a choice from the menu; may be empty.
    SelectCallback onSelect;

private:
    ImFont* font;
    const WorldCatalog* catalog;
};

} // namespace Mossgrid::Client
