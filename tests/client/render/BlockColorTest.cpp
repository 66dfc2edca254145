/*
 * Checks the colour of each block word against fixed values, through both blockColor and a
 * BlockColorTable built from the same catalog. Each type has a base colour, and the variant
 * brightens it. Moisture, measured against the type's saturation, darkens it down to 0.45 of the
 * base once the block is saturated. Rock and water ignore moisture, crops shift from green to
 * yellow as their quantity grows, and empty or unknown types come out magenta. The second test
 * checks that the table matches the direct function for every type id.
 */
#include "client/render/BlockColor.h"

#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

using namespace Mossgrid;
using namespace Mossgrid::Client;

namespace {

// Compares within 1e-6 per channel, so that float rounding in the products does not fail a case.
void expectColor(const Rgb& actual, const Rgb& expected, const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " component " << i;
    }
}

} // namespace

TEST(BlockColor, BaseColoursVariantsAndMoisture) {
    const WorldCatalog catalog;
    struct Case {
        const char* what;
        PackedBlock word;
        Rgb expected;
    };
    // Grass saturates at 20 in these cases, so moisture 20 and 255 both give the full factor: 0.2
    // × 0.45 = 0.09.
    const Case cases[] = {
        {"rock, variant 0", Packed::make(BlockType::Rock, 0, 0, 0), {0.28f, 0.28f, 0.28f}},
        {"rock, variant 10", Packed::make(BlockType::Rock, 0, 0, 10), {0.406f, 0.406f, 0.406f}},
        {"rock ignores moisture", Packed::make(BlockType::Rock, 0, 200, 0), {0.28f, 0.28f, 0.28f}},
        {"dry grass", Packed::make(BlockType::Grass, 0, 0, 0), {0.2f, 0.464f, 0.112f}},
        {"grass half wet", Packed::make(BlockType::Grass, 0, 10, 0), {0.145f, 0.3364f, 0.0812f}},
        {"grass saturated", Packed::make(BlockType::Grass, 0, 20, 0), {0.09f, 0.2088f, 0.0504f}},
        {"grass beyond saturation", Packed::make(BlockType::Grass, 0, 255, 0), {0.09f, 0.2088f, 0.0504f}},
        {"soil saturated, variant 7",
         Packed::make(BlockType::Soil, 0, 255, 7),
         {0.48f * 1.12f * 0.45f, 0.32f * 1.12f * 0.45f, 0.17f * 1.12f * 0.45f}},
        {"water, whatever it holds", Packed::make(BlockType::Water, 17, 255, 9), {0.05f, 0.25f, 0.95f}},
        {"crop seed", Packed::make(BlockType::Crop, 0, 0, 4), {0.12f, 0.72f, 0.08f}},
        {"crop grown", Packed::make(BlockType::Crop, 255, 0, 4), {0.70f, 0.67f, 0.08f}},
        {"empty", Packed::make(BlockType::Empty), {1.0f, 0.0f, 1.0f}},
        {"a type the client does not know",
         Packed::make(static_cast<BlockType>(201), 5, 99, 2),
         {1.0f, 0.0f, 1.0f}},
    };
    // The table must give the same colour as the direct call for each case.
    const BlockColorTable table(catalog);
    for (const Case& c : cases) {
        expectColor(blockColor(catalog, c.word), c.expected, c.what);
        expectColor(table(c.word), c.expected, c.what);
    }
    // At half saturation the factor is 0.725, which is what takes dry grass red from 0.2 to 0.145.
    EXPECT_FLOAT_EQ(moistureDarkening(10, 20), 0.725f);
}

// A type with a saturation of zero must still darken fully at moisture 1 and not divide by zero.
// The table must agree exactly, not only closely, with blockColor over every type.
TEST(BlockColor, ASaturationOfZeroCountsAsOneAndTheTableAgreesForEveryType) {
    WorldCatalog catalog;
    // A class with no colour of its own, so its base colour is the magenta shown for dry peat.
    WorldClass peat;
    peat.type = static_cast<BlockType>(9);
    peat.name = "peat";
    // Every moisture property is zero, saturation included.
    peat.moistureProperties = MoistureProperties{0, 0.0, 0, 0, 0.0};
    catalog.add(peat);

    // Moisture 1 over a saturation taken as 1: fully wet.
    expectColor(blockColor(catalog, Packed::make(peat.type, 0, 1, 0)), {0.45f, 0.0f, 0.45f}, "wet peat");
    expectColor(blockColor(catalog, Packed::make(peat.type, 0, 0, 0)), {1.0f, 0.0f, 1.0f}, "dry peat");

    const BlockColorTable table(catalog);
    // Covers all 256 type ids at moisture 0, 7, 20 and 254, with quantity and variant varying by
    // type, so the table is checked well past the known classes.
    for (int type = 0; type < 256; ++type) {
        for (int moisture : {0, 7, 20, 254}) {
            const PackedBlock w =
                Packed::make(static_cast<BlockType>(type), static_cast<std::uint8_t>(type),
                             static_cast<std::uint8_t>(moisture), static_cast<std::uint8_t>(type % 16));
            EXPECT_EQ(table(w), blockColor(catalog, w)) << "type " << type << " moisture " << moisture;
        }
    }
}
