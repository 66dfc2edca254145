/*
 * Tests WorldCatalog, which registers WorldClass records by BlockType with an index by name and a
 * map of types for the block menu. It covers the six built-in classes and their fluid, moisture
 * and plant properties, and lookups of unknown types and names. It also covers the checks add
 * makes, in order, before changing anything, and the process-wide instance. addError turns each
 * add into the text of the exception it raised, so cases compare messages.
 */
#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Mossgrid;

namespace {

// Builds a BlockType from a raw number, which reaches ids such as 6, 7 and 8.
BlockType typeOf(int id) {
    return static_cast<BlockType>(id);
}

WorldClass named(int id, const std::string& name) {
    WorldClass c;
    c.type = typeOf(id);
    c.name = name;
    return c;
}

// A WorldClassNotFoundException is caught first and reported as a mismatch, so add must throw some
// other WorldCatalogException. An empty string means the add succeeded.
std::string addError(WorldCatalog& catalog, const WorldClass& c) {
    try {
        catalog.add(c);
    } catch (const WorldClassNotFoundException&) {
        return "wrong exception class";
    } catch (const WorldCatalogException& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(WorldCatalog, BuiltInTypes) {
    const WorldCatalog catalog;
    // Ids 0..5 carry these names in order, and findByName maps each name back to its id.
    ASSERT_EQ(catalog.classes().size(), 6u);
    const std::vector<std::string> names{"empty", "rock", "grass", "water", "soil", "crop"};
    for (int id = 0; id < 6; ++id) {
        const WorldClass& c = catalog.get(typeOf(id));
        EXPECT_EQ(c.type, typeOf(id));
        EXPECT_EQ(c.name, names[static_cast<std::size_t>(id)]);
        EXPECT_EQ(catalog.findByName(c.name), typeOf(id));
    }

    const WorldClass& water = catalog.get(BlockType::Water);
    EXPECT_FALSE(water.solid);
    EXPECT_FALSE(water.opaque);
    // Water has fluid properties but no moisture properties, and both its defaults are 255.
    EXPECT_EQ(water.defaultQuantity, 255);
    EXPECT_EQ(water.defaultMoisture, 255);
    ASSERT_TRUE(water.hasFluid());
    EXPECT_EQ(water.fluidProperties->spreadReserve, 8);
    EXPECT_EQ(water.fluidProperties->spreadMinDifference, 16);
    EXPECT_FALSE(water.hasMoisture());

    const WorldClass& grass = catalog.get(BlockType::Grass);
    ASSERT_TRUE(grass.hasMoisture());
    EXPECT_EQ(grass.moistureProperties->capacity, 20);
    // Rates are compared as exact doubles, so the stored value must equal 1.0 / 180.0 bit for bit.
    EXPECT_EQ(grass.moistureProperties->absorptionRate, 1.0 / 180.0);
    const WorldClass& soil = catalog.get(BlockType::Soil);
    ASSERT_TRUE(soil.hasMoisture());
    EXPECT_EQ(soil.moistureProperties->capacity, 255);
    EXPECT_EQ(soil.moistureProperties->absorptionRate, 2.0 / 45.0);
    EXPECT_TRUE(soil.solid && soil.opaque);

    const WorldClass& crop = catalog.get(BlockType::Crop);
    ASSERT_TRUE(crop.hasPlant());
    EXPECT_EQ(crop.plantProperties->growthPerStep, 32);
    EXPECT_EQ(crop.plantProperties->stressRecoveryPerStep, 32);
    EXPECT_EQ(crop.defaultQuantity, 1);
    EXPECT_FALSE(crop.solid || crop.opaque);

    const WorldClass& empty = catalog.get(BlockType::Empty);
    EXPECT_FALSE(empty.solid || empty.opaque || empty.inBlockMenu);

    // Every built-in type except empty is in the menu, keyed by type and showing its name.
    const std::map<BlockType, std::string> menu{{typeOf(1), "rock"},
                                                {typeOf(2), "grass"},
                                                {typeOf(3), "water"},
                                                {typeOf(4), "soil"},
                                                {typeOf(5), "crop"}};
    EXPECT_EQ(catalog.blockMenuTypes(), menu);
}

TEST(WorldCatalog, LookupsOfUnknownTypesAndNames) {
    const WorldCatalog catalog;
    // Id 6 is not registered: get throws with the number and find returns nullptr. findByName
    // matches exact case and whole names only.
    try {
        catalog.get(typeOf(6));
        FAIL() << "no exception";
    } catch (const WorldClassNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Block type is not registered: 6");
    }
    EXPECT_EQ(catalog.find(typeOf(6)), nullptr);
    EXPECT_EQ(catalog.findByName("Water"), std::nullopt);
    EXPECT_EQ(catalog.findByName("water"), BlockType::Water);
    EXPECT_EQ(catalog.findByName("wat"), std::nullopt);
    EXPECT_EQ(catalog.findByName(""), std::nullopt);
}

TEST(WorldCatalog, AddChecksInOrderAndLeavesCatalogUnchanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto fluid = [](FluidProperties f) {
        WorldClass c = named(7, "mud");
        c.fluidProperties = f;
        return c;
    };
    auto moisture = [](MoistureProperties m) {
        WorldClass c = named(7, "mud");
        c.moistureProperties = m;
        return c;
    };
    auto plant = [](PlantProperties p) {
        WorldClass c = named(7, "mud");
        c.plantProperties = p;
        return c;
    };
    struct Case {
        WorldClass record;
        std::string message;
    };
    // Within one record, the checks run in this order. An empty name is reported even when the id
    // is taken. A taken id is reported even when the name is taken too. A taken name is reported
    // for a new id. Then the fluid, moisture and plant properties of id 7 "mud" are checked, each
    // case putting one field out of range.
    const std::vector<Case> cases{
        {named(1, ""), "Block type name cannot be empty"}, // before the taken id
        {named(1, "rock"), "Block type is already registered: 1"},
        {named(1, "boulder"), "Block type is already registered: 1"},
        {named(6, "rock"), "Block type name is already registered: rock"},
        {fluid({1, 1, -1, 1}), "Fluid properties cannot be negative: mud"},
        {moisture({256, 0.1, 16, 1, 30.0}), "Moisture properties are invalid: mud"},
        {moisture({-1, 0.1, 16, 1, 30.0}), "Moisture properties are invalid: mud"},
        {moisture({20, -0.1, 16, 1, 30.0}), "Moisture properties are invalid: mud"},
        {moisture({20, 0.1, 16, -1, 30.0}), "Moisture properties are invalid: mud"},
        {moisture({20, 0.1, 16, 1, -1.0}), "Moisture properties are invalid: mud"},
        {plant({60.0, 0, 24, 3, 16, 32}), "Plant properties are invalid: mud"},
        {plant({60.0, 256, 24, 3, 16, 32}), "Plant properties are invalid: mud"},
        {plant({0.0, 32, 24, 3, 16, 32}), "Plant properties are invalid: mud"},
        {plant({60.0, 32, 24, 3, 256, 32}), "Plant properties are invalid: mud"},
    };
    // One catalog serves every case; since each add fails, no case is affected by an earlier one.
    WorldCatalog catalog;
    for (const Case& c : cases) {
        EXPECT_EQ(addError(catalog, c.record), c.message);
    }
    // Fluid is checked before moisture, moisture before plant.
    WorldClass all = named(7, "mud");
    all.fluidProperties = FluidProperties{-1, 0, 0, 0};
    all.moistureProperties = MoistureProperties{300, 0, 0, 0, 0};
    all.plantProperties = PlantProperties{};
    EXPECT_EQ(addError(catalog, all), "Fluid properties cannot be negative: mud");
    // Once the fluid fault is removed, the moisture fault is the one reported.
    all.fluidProperties.reset();
    EXPECT_EQ(addError(catalog, all), "Moisture properties are invalid: mud");

    // After all the failures every index still has its built-in size, so no failed add left a
    // partial entry.
    EXPECT_EQ(catalog.classes().size(), 6u);
    EXPECT_EQ(catalog.typesByName().size(), 6u);
    EXPECT_EQ(catalog.blockMenuTypes().size(), 5u);
    EXPECT_EQ(catalog.findByName("mud"), std::nullopt);

    // NaN is not caught by the range checks.
    WorldClass good = moisture({20, nan, 0, 0, nan});
    good.plantProperties = PlantProperties{nan, 1, 0, 0, 0, 255};
    EXPECT_EQ(addError(catalog, good), "");
    EXPECT_EQ(catalog.findByName("mud"), typeOf(7));
    EXPECT_TRUE(std::isnan(catalog.get(typeOf(7)).moistureProperties->absorptionRate));
    EXPECT_FALSE(catalog.blockMenuTypes().contains(typeOf(7)));

    // Setting inBlockMenu puts type 8 into the menu under its name.
    WorldClass menu = named(8, "sand");
    menu.inBlockMenu = true;
    catalog.add(menu);
    EXPECT_EQ(catalog.blockMenuTypes().at(typeOf(8)), "sand");
}

TEST(WorldCatalog, ProcessWideInstanceIsBuiltOnce) {
    // Every call returns the same object, already holding the six built-in classes.
    const WorldCatalog& a = WorldCatalog::instance();
    EXPECT_EQ(&a, &WorldCatalog::instance());
    EXPECT_EQ(a.classes().size(), 6u);
    EXPECT_EQ(a.get(BlockType::Rock).name, "rock");
}
