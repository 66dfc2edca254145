/*
 * Pins the packed block word and BlockPos ordering to fixed expected values: the position hash
 * that picks a variant, the defaults each type packs when constructed, the bit range of each
 * setter, the printed form, the catalog's solid flag and the y, then x, then z order. The setter
 * test shows the layout: type in bits 0-7, quantity 8-15, moisture 16-23, variant 24-27,
 * absorption accumulator 32-39 and plant stress 40-47.
 */
#include "core/BlockData.h"
#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

using namespace Mossgrid;

namespace {

// Casts any integer to BlockType so that ids with no enumerator, such as 6, 9, 200 or 255, can be
// tested.
BlockType typeOf(int id) {
    return static_cast<BlockType>(id);
}

} // namespace

TEST(BlockData, VariantHashOfPositions) {
    struct Case {
        BlockPos pos;
        int variant;
    };
    // Fixed values of blockVariant; (1,0,0) gives 11 but (0,0,1) gives 3, so the hash treats x and
    // z differently.
    const std::vector<Case> cases{
        {{0, 0, 0}, 0}, {{1, 0, 0}, 11}, {{0, 1, 0}, 7}, {{0, 0, 1}, 3}, {{-1, 0, 0}, 3}, {{5, -3, 7}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockVariant(c.pos), c.variant) << c.pos;
    }
}

TEST(BlockData, ConstructionPacksTypeDefaultsAndVariant) {
    struct Case {
        BlockPos pos;
        int type;
        PackedBlock word;
    };
    const std::vector<Case> cases{
        {{0, 0, 0}, 1, 0x01},        // rock, variant 0 at the origin
        {{1, 0, 0}, 1, 0x0B000001},  // rock, variant 11
        {{1, 0, 0}, 3, 0x00FFFF03},  // water: defaults 255/255, never a variant
        {{0, 1, 0}, 2, 0x07000002},  // grass: no default quantity or moisture
        {{5, -3, 7}, 5, 0x04000105}, // crop: quantity 1
        {{1, 0, 0}, 0, 0x00},        // empty: no variant
        {{1, 0, 0}, 6, 0x0B000006},  // unknown id: type byte and variant only
        {{0, 0, 1}, 200, 0x030000C8},
    };
    for (const Case& c : cases) {
        // This constructor also adds the position's variant, except for empty and water, as the
        // cases show.
        const BlockData b(c.pos, typeOf(c.type));
        EXPECT_EQ(b.word, c.word) << "type " << c.type << " at " << c.pos;
        EXPECT_EQ(b.position, c.pos);
    }
}

TEST(BlockData, ConstructionFromTypeAloneHasNoVariant) {
    // Without a position no variant is added, and an empty type packs to the same all-zero word as
    // the default constructor.
    EXPECT_EQ(BlockData(BlockType::Empty), BlockData());
    EXPECT_EQ(BlockData(BlockType::Empty).word, 0u);

    const BlockData water(BlockType::Water);
    EXPECT_EQ(water.word, 0x00FFFF03u);
    EXPECT_EQ(water.position, BlockPos(0, 0, 0));
    EXPECT_EQ(BlockData(BlockType::Crop).word, 0x0105u);
    EXPECT_EQ(BlockData(BlockType::Rock).word, 0x01u);
    // An unknown id keeps only its type byte, just like rock.
    EXPECT_EQ(BlockData(typeOf(9)).word, 0x09u);
}

TEST(BlockData, FieldSettersStayInTheirBits) {
    BlockData b;
    b.setType(typeOf(0xFF));
    b.setQuantity(0xFF);
    b.setMoisture(0xFF);
    b.setVariant(0xFF); // only four bits exist
    b.setAbsorptionAccumulator(0xFF);
    b.setPlantStress(0xFF);
    // Every field set to 0xFF still leaves bits 28-31 and 48-63 clear, so no setter writes outside
    // its own bits.
    EXPECT_EQ(b.word, 0x0000FFFF0FFFFFFFull);

    // Rewriting two fields changes only their own bytes; the others keep 0xFF.
    b.setMoisture(0x12);
    b.setPlantStress(0x34);
    EXPECT_EQ(b.word, 0x000034FF0F12FFFFull);
    EXPECT_EQ(b.typeId(), 0xFF);
    EXPECT_EQ(b.quantity(), 0xFF);
    EXPECT_EQ(b.moisture(), 0x12);
    EXPECT_EQ(b.variant(), 0x0F);
    EXPECT_EQ(b.absorptionAccumulator(), 0xFF);
    EXPECT_EQ(b.plantStress(), 0x34);
}

TEST(BlockData, PrintsEveryFieldAsDecimal) {
    std::ostringstream os;
    os << BlockData({3, -2, 7}, BlockType::Water);
    EXPECT_EQ(os.str(), "Block([3, -2, 7] type=3 quantity=255 moisture=255 variant=0 "
                        "absorptionAccumulator=0 plantStress=0)");

    BlockData b({0, 0, 0}, BlockType::Crop);
    b.setAbsorptionAccumulator(10);
    b.setPlantStress(7);
    os.str("");
    os << b;
    EXPECT_EQ(os.str(), "Block([0, 0, 0] type=5 quantity=1 moisture=0 variant=0 "
                        "absorptionAccumulator=10 plantStress=7)");
}

TEST(BlockData, SolidTypesComeFromTheCatalog) {
    EXPECT_FALSE(isSolidType(BlockType::Empty));
    EXPECT_TRUE(isSolidType(BlockType::Rock));
    EXPECT_TRUE(isSolidType(BlockType::Grass));
    EXPECT_FALSE(isSolidType(BlockType::Water));
    EXPECT_TRUE(isSolidType(BlockType::Soil));
    EXPECT_FALSE(isSolidType(BlockType::Crop));
    // An id the catalog does not know throws rather than counting as not solid.
    EXPECT_THROW(isSolidType(typeOf(6)), WorldClassNotFoundException);
}

TEST(BlockPosOrder, OrdersByYThenXThenZSigned) {
    const std::vector<std::pair<BlockPos, BlockPos>> lessPairs{
        {{5, 0, 9}, {0, 1, 0}},   // smaller y first whatever x and z
        {{-1, 0, 7}, {0, 0, -7}}, // then x, signed
        {{0, 0, -1}, {0, 0, 0}},  // then z, signed
        {{100, -5, 100}, {-100, -4, -100}},
    };
    for (const auto& [a, b] : lessPairs) {
        EXPECT_LT(a, b) << a << " < " << b;
        EXPECT_FALSE(b < a);
    }
    EXPECT_EQ(BlockPos(1, 2, 3), BlockPos(1, 2, 3));
    EXPECT_NE(BlockPos(1, 2, 3), BlockPos(1, 2, 4));

    // std::set iterates using operator<, so this is the same order checked through a container.
    const std::set<BlockPos> s{{0, 1, 0}, {5, 0, 9}, {0, 0, -7}, {-1, 0, 7}};
    const std::vector<BlockPos> visited(s.begin(), s.end());
    const std::vector<BlockPos> expected{{-1, 0, 7}, {0, 0, -7}, {5, 0, 9}, {0, 1, 0}};
    EXPECT_EQ(visited, expected);
}
