/*
 * Checks how the target info window names and describes the block under the crosshair.
 * targetInfoText takes a catalog, the block and an optional block beneath it. It returns one line
 * for water or moisture-holding blocks, two lines for crops, and an empty string for anything
 * else. TargetInfoComponent is checked through update, which takes a raycast result and refreshes
 * its title and info, and through clear, which drops the target.
 */
#include "client/gui/TargetInfoComponent.h"

#include "client/play/Raycast.h"
#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace Mossgrid;
using Mossgrid::Client::plantStageName;
using Mossgrid::Client::TargetInfoComponent;
using Mossgrid::Client::targetInfoText;

// Builds a block of the given type with its quantity, moisture and plant-stress bytes set, so each
// field can be read back in the info text.
BlockData block(BlockType type, std::uint8_t quantity, std::uint8_t moisture, std::uint8_t stress = 0) {
    BlockData b(type);
    b.setQuantity(quantity);
    b.setMoisture(moisture);
    b.setPlantStress(stress);
    return b;
}

// Casts any id to a block type, including ids the catalog has no entry for.
BlockType typeOf(int id) {
    return static_cast<BlockType>(id);
}

// The built-in types and two more that hold moisture: one of 8 (so that a
// percentage falls on a half) and one of 0.
WorldCatalog catalogWithSmallMoisture() {
    WorldCatalog catalog;
    WorldClass small;
    small.type = typeOf(7);
    small.name = "moss";
    small.moistureProperties = MoistureProperties{8, 0.0, 0, 0, 0.0};
    catalog.add(small);
    // Copying the first class leaves moistureProperties engaged, so the arrow access below can set
    // its capacity to 0.
    WorldClass none = small;
    none.type = typeOf(8);
    none.name = "dust";
    none.moistureProperties->capacity = 0;
    catalog.add(none);
    return catalog;
}

// The cases sit on each side of a stage boundary: 31/32, 95/96, 191/192 and 254/255. Only 255
// counts as fully mature.
TEST(TargetInfo, PlantStagesAtTheirBoundaries) {
    const std::pair<int, const char*> cases[] = {
        {0, "Seedling"},  {31, "Seedling"}, {32, "Young"},   {95, "Young"},         {96, "Growing"},
        {191, "Growing"}, {192, "Mature"},  {254, "Mature"}, {255, "Fully mature"},
    };
    for (const auto& [growth, stage] : cases) {
        EXPECT_EQ(plantStageName(static_cast<std::uint8_t>(growth)), stage) << growth;
    }
}

// One row holds the block, what lies below it if anything, and the expected text.
struct InfoCase {
    const char* name;
    BlockData block;
    std::optional<BlockData> below;
    std::string info;
};

TEST(TargetInfo, InfoLines) {
    const WorldCatalog catalog = catalogWithSmallMoisture();
    // Water shows 25 ml per unit of quantity, so 200 gives 5000 ml and 255 gives 6375 ml. Crop
    // growth is quantity over 255 rounded to a percent, so 128 gives 50% and 2 gives 1%. The soil
    // moisture part uses the capacity of the block below and is left out when nothing is below.
    // Moisture percentages clamp at 100% and round halves away from zero: 1 of 8 is 12.5%, shown
    // as 13%. A capacity of 0 gives 0%.
    const InfoCase cases[] = {
        {"water", block(BlockType::Water, 200, 255), std::nullopt, "Water: 200 / 255  (5000 ml)"},
        {"full water", block(BlockType::Water, 255, 0), std::nullopt, "Water: 255 / 255  (6375 ml)"},
        {"crop on soil", block(BlockType::Crop, 255, 10, 3), block(BlockType::Soil, 0, 40),
         "Fully mature  |  Growth: 100%\nStored water: 10 / 255  |  Drought stress: 3 / 255"
         "  |  Soil moisture: 40 / 255"},
        {"crop on grass", block(BlockType::Crop, 128, 0, 0), block(BlockType::Grass, 0, 12),
         "Growing  |  Growth: 50%\nStored water: 0 / 255  |  Drought stress: 0 / 255"
         "  |  Soil moisture: 12 / 20"},
        {"crop on rock", block(BlockType::Crop, 2, 1, 255), block(BlockType::Rock, 0, 7),
         "Seedling  |  Growth: 1%\nStored water: 1 / 255  |  Drought stress: 255 / 255"
         "  |  Soil moisture: 7 / 255"},
        {"crop with nothing below", block(BlockType::Crop, 1, 0, 0), std::nullopt,
         "Seedling  |  Growth: 0%\nStored water: 0 / 255  |  Drought stress: 0 / 255"},
        {"grass above its maximum", block(BlockType::Grass, 0, 30), std::nullopt,
         "Moisture: 30 / 20  (100%)"},
        {"grass half", block(BlockType::Grass, 0, 10), std::nullopt, "Moisture: 10 / 20  (50%)"},
        {"dry soil", block(BlockType::Soil, 0, 0), std::nullopt, "Moisture: 0 / 255  (0%)"},
        {"half rounds away from zero", block(typeOf(7), 0, 1), std::nullopt, "Moisture: 1 / 8  (13%)"},
        {"no capacity", block(typeOf(8), 0, 5), std::nullopt, "Moisture: 5 / 0  (0%)"},
        {"rock", block(BlockType::Rock, 0, 0), std::nullopt, ""},
        {"unknown type", block(typeOf(9), 3, 3), std::nullopt, ""},
    };
    for (const InfoCase& c : cases) {
        EXPECT_EQ(targetInfoText(catalog, c.block, c.below), c.info) << c.name;
    }
}

// The window starts visible with no target. Each update with a hit titles the window from the
// catalog name and fills its info. An update without a hit clears the target and the title, and
// clear empties both title and info.
TEST(TargetInfo, UpdateAndClear) {
    const WorldCatalog& catalog = WorldCatalog::instance();
    TargetInfoComponent window(catalog);
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.hasTarget());

    Client::RaycastResult target;
    target.hit = true;
    target.block = block(BlockType::Water, 200, 255);
    window.update(target);
    EXPECT_TRUE(window.hasTarget());
    EXPECT_EQ(window.getTitle(), "Water");
    EXPECT_EQ(window.getInfo(), "Water: 200 / 255  (5000 ml)");

    target.block = block(BlockType::Rock, 0, 0);
    window.update(target);
    EXPECT_EQ(window.getTitle(), "Rock");
    EXPECT_EQ(window.getInfo(), "");

    // A foreign id is named, not fatal.
    target.block = block(typeOf(9), 0, 0);
    window.update(target);
    EXPECT_EQ(window.getTitle(), "Unknown block 9");

    // A default raycast result has no hit, which drops the target.
    window.update(Client::RaycastResult{});
    EXPECT_FALSE(window.hasTarget());
    EXPECT_EQ(window.getTitle(), "");

    window.update(target);
    window.clear();
    EXPECT_FALSE(window.hasTarget());
    EXPECT_EQ(window.getTitle() + window.getInfo(), "");
}

} // namespace
