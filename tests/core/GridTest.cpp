/*
 * Covers GridConfig validation, its binary and printed forms and its mapping between world blocks
 * and grid items and cells, then Grid slot storage and GridRegionIterator. GridConfig takes item
 * size, item height, grid width and grid height in that order. The world is centred on x and z and
 * starts at a y offset. Each item is a cube of cells laid out with z fastest, then x, then y. Grid
 * stores items created on demand in a fixed set of slots. The iterator walks a clamped square of
 * columns over the full grid height.
 */
#include "core/Grid.h"
#include "core/GridConfig.h"
#include "core/GridRegionIterator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Mossgrid;

TEST(GridConfig, RejectsSizesThatCannotMakeAGrid) {
    struct Case {
        std::int32_t s, h, w, gh;
        std::string inMessage;
    };
    // World width is item size times grid width, and world height is item height times grid
    // height; 65536 squared is 2^32, one too many for 32 bits. The last two cases expect the
    // message to report the product of the first two factors, so the check must stop before
    // multiplying in the third.
    const std::vector<Case> cases{
        {0, 1, 42, 512, "item size must be positive: 0"},
        {24, -1, 42, 512, "item height must be positive: -1"},
        {24, 1, 0, 512, "grid width must be positive: 0"},
        {24, 1, 42, -512, "grid height must be positive: -512"},
        {65536, 1, 65536, 1, "world width in blocks does not fit in 32 bits: 4294967296"},
        {1, 65536, 1, 65536, "world height in blocks does not fit in 32 bits: 4294967296"},
        {65536, 1, 1, 1, "grid item volume in blocks does not fit in 32 bits: 4294967296"},
        {1, 1, 2048, 1024, "number of grid items does not fit in 32 bits: 4294967296"},
        // Products of three that would overflow 64 bits on the way.
        {1, 1, 2147483647, 2147483647, "number of grid items does not fit in 32 bits: 4611686014132420609"},
        {2147483647, 2147483647, 1, 1,
         "grid item volume in blocks does not fit in 32 bits: 4611686014132420609"},
    };
    for (const Case& c : cases) {
        try {
            GridConfig config(c.s, c.h, c.w, c.gh);
            // Reaching this line means a bad configuration was accepted.
            ADD_FAILURE() << "accepted " << config;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
        }
    }
    // A configuration filled in place is refused where it would be used.
    GridConfig unset;
    // A default-constructed config reports itself invalid without throwing; the Grid constructor
    // is where it is refused.
    EXPECT_FALSE(unset.isValid());
    EXPECT_THROW(Grid{unset}, std::invalid_argument);
    EXPECT_TRUE(GridConfig(24, 1, 42, 512).isValid());
}

TEST(GridConfig, BinaryAndPrintedForm) {
    const GridConfig c(24, 1, 42, 512);
    Vennick::ByteWriter w;
    c.write(w);
    // Four little-endian 32-bit fields in constructor order: 24, 1, 42, 512.
    const std::vector<std::uint8_t> expected{0x18, 0, 0, 0, 0x01, 0, 0, 0, 0x2A, 0, 0, 0, 0x00, 0x02, 0, 0};
    EXPECT_EQ(w.data(), expected);

    Vennick::ByteReader r(w.data());
    // Reading must consume exactly the 16 bytes that were written.
    EXPECT_EQ(GridConfig::read(r), c);
    EXPECT_EQ(r.remaining(), 0u);

    // One byte short of 16 must underflow instead of reading a partial field.
    const std::vector<std::uint8_t> shortForm(expected.begin(), expected.begin() + 15);
    Vennick::ByteReader shortReader(shortForm);
    EXPECT_THROW(GridConfig::read(shortReader), Vennick::ByteUnderflow);

    std::vector<std::uint8_t> zeroHeight = expected;
    // Byte 4 is the low byte of item height, so the height becomes 0 and read must reject it as
    // the constructor does.
    zeroHeight[4] = 0;
    Vennick::ByteReader zeroReader(zeroHeight);
    EXPECT_THROW(GridConfig::read(zeroReader), std::invalid_argument);

    std::ostringstream os;
    os << c;
    EXPECT_EQ(os.str(), "[42 x 512; 24 x 1]");
    // 1008 = 42 * 24, 512 = 512 * 1 and 576 = 24 * 24 * 1.
    EXPECT_EQ(c.worldWidth(), 1008);
    EXPECT_EQ(c.worldHeight(), 512);
    EXPECT_EQ(c.itemVolume(), 576);
}

TEST(GridConfig, ContainsOnlyGridItemsInsideTheGrid) {
    // The grid spans 3 items in x and z and 5 in y; each rejected probe lies one step past a
    // bound.
    const GridConfig c(4, 2, 3, 5);
    EXPECT_TRUE(c.contains({0, 0, 0}));
    EXPECT_TRUE(c.contains({2, 4, 2}));
    for (const GridItemPos& p : {GridItemPos{-1, 0, 0}, GridItemPos{3, 0, 0}, GridItemPos{0, -1, 0},
                                 GridItemPos{0, 5, 0}, GridItemPos{0, 0, -1}, GridItemPos{0, 0, 3}}) {
        EXPECT_FALSE(c.contains(p)) << p;
    }
}

TEST(GridConfig, BlockMappingRoundTripsOverTheWholeWorld) {
    struct Case {
        GridConfig config;
        std::int32_t yOffset;
    };
    // Odd widths, several item heights, negative and positive offsets.
    const std::vector<Case> cases{
        {GridConfig(5, 1, 3, 2), 0},  {GridConfig(5, 4, 3, 2), -64}, {GridConfig(4, 3, 2, 3), 30},
        {GridConfig(3, 2, 5, 2), -7}, {GridConfig(1, 1, 1, 1), 0},
    };
    for (const Case& c : cases) {
        const GridConfig& g = c.config;
        // Width 15 (3 items of 5) gives half 7, so x and z run from -7 to 7; y runs upward from
        // the offset.
        const std::int32_t half = g.worldWidth() / 2;
        // One flag per cell of every slot. The loops visit worldWidth^2 * worldHeight positions,
        // which equals this count, so finding no repeated key also proves every cell is hit
        // exactly once.
        std::vector<bool> seen(g.slotCount() * static_cast<std::size_t>(g.itemVolume()), false);
        for (std::int32_t y = c.yOffset; y < c.yOffset + g.worldHeight(); ++y) {
            for (std::int32_t x = -half; x < g.worldWidth() - half; ++x) {
                for (std::int32_t z = -half; z < g.worldWidth() - half; ++z) {
                    const BlockPos p(x, y, z);
                    const GridItemPos item = g.gridItemPosOf(p, c.yOffset);
                    ASSERT_TRUE(g.contains(item)) << g << " " << p;
                    const std::int32_t cell = g.cellIndexOf(p, c.yOffset);
                    ASSERT_GE(cell, 0);
                    ASSERT_LT(cell, g.itemVolume());
                    ASSERT_EQ(g.blockPosOf(item, cell, c.yOffset), p) << g;
                    // Unique for each slot and cell pair, because cell is always below itemVolume.
                    const std::size_t key = g.slotIndex(item) * static_cast<std::size_t>(g.itemVolume()) +
                                            static_cast<std::size_t>(cell);
                    ASSERT_FALSE(seen[key]) << "two positions share a cell: " << p;
                    seen[key] = true;
                }
            }
        }
    }
}

TEST(GridConfig, BlockMappingOfKnownPositions) {
    const GridConfig def(24, 1, 42, 512);
    // With half 504, x = -504 is the first block of item 0. For (503, 511, 1), the x offset 1007
    // gives item 41 and cell x 23, and the z offset 505 gives item 21 and cell z 1, so the cell is
    // 1 + 24 * 23.
    EXPECT_EQ(def.gridItemPosOf({-504, 0, -504}, 0), GridItemPos(0, 0, 0));
    EXPECT_EQ(def.cellIndexOf({-504, 0, -504}, 0), 0);
    EXPECT_EQ(def.gridItemPosOf({503, 511, 0}, 0), GridItemPos(41, 511, 21));
    EXPECT_EQ(def.cellIndexOf({503, 511, 1}, 0), 1 + 24 * 23);

    const GridConfig tall(8, 16, 4, 4);
    EXPECT_EQ(tall.gridItemPosOf({0, -64, 0}, -64), GridItemPos(2, 0, 2));
    EXPECT_EQ(tall.cellIndexOf({0, -64, 0}, -64), 0);
    EXPECT_EQ(tall.cellIndexOf({1, -62, 3}, -64), tall.cellIndex(1, 2, 3));
    // Cell (x 1, y 2, z 3) is 3 + 8 * (1 + 8 * 2) = 139: z fastest, then x, then y, each level
    // scaled by the item size 8. Block (1, -62, 3) at offset -64 with half 16 lands on exactly
    // that cell.
    EXPECT_EQ(tall.cellIndex(1, 2, 3), 3 + 8 * (1 + 8 * 2));

    // Width 3 items of 5: x from -7 to 7.
    const GridConfig odd(5, 1, 3, 1);
    // z = 7 has offset 14, which gives item 2 and cell z 4; x and y cells are 0, so the cell index
    // is 4.
    EXPECT_EQ(odd.gridItemPosOf({-7, 0, 7}, 0), GridItemPos(0, 0, 2));
    EXPECT_EQ(odd.cellIndexOf({-7, 0, 7}, 0), 4);
}

TEST(Grid, SlotsStartEmptyAndClearKeepsThem) {
    Grid grid(GridConfig(4, 2, 3, 2));
    // 3 * 3 * 2 = 18 slots; each item holds 4 * 4 * 2 = 32 blocks.
    EXPECT_EQ(grid.slotCount(), 18u);
    EXPECT_EQ(grid.itemCount(), 0u);
    EXPECT_EQ(grid.get({0, 0, 0}), nullptr);
    EXPECT_EQ(grid.get({3, 0, 0}), nullptr); // outside reads as absent

    // A new item has every block word zero, and all of those blocks count as empty and not opaque.
    GridItem& item = grid.getOrCreate({2, 1, 0});
    EXPECT_EQ(item.blocks.size(), 32u);
    EXPECT_EQ(item.emptyCount, 32);
    EXPECT_EQ(item.nonOpaqueCount, 32);
    EXPECT_EQ(item.flags, 0);
    for (PackedBlock w : item.blocks) {
        EXPECT_EQ(w, 0u);
    }
    EXPECT_EQ(grid.get({2, 1, 0}), &item);
    // getOrCreate hands back the existing item, so the address stays the same.
    EXPECT_EQ(&grid.getOrCreate({2, 1, 0}), &item);

    grid.getOrCreate({0, 0, 0});
    EXPECT_EQ(grid.itemCount(), 2u);
    // clear drops the items but keeps the slots; after it, getOrCreate outside the grid still
    // throws while get only returns null.
    grid.clear();
    EXPECT_EQ(grid.itemCount(), 0u);
    EXPECT_EQ(grid.slotCount(), 18u);
    EXPECT_EQ(grid.get({2, 1, 0}), nullptr);
    EXPECT_THROW(grid.getOrCreate({3, 0, 0}), std::out_of_range);
}

// columnTop(x, z) is one past the highest y created in that column, and 0 when the column has none
// or lies outside.
TEST(Grid, ColumnTopIsOnePastTheHighestItemUntilCleared) {
    Grid grid(GridConfig(4, 2, 3, 5));
    EXPECT_EQ(grid.columnTop(1, 2), 0);
    grid.getOrCreate({1, 3, 2});
    grid.getOrCreate({1, 0, 2}); // a lower item leaves the top where it is
    EXPECT_EQ(grid.columnTop(1, 2), 4);
    EXPECT_EQ(grid.columnTop(2, 1), 0); // x and z are not swapped
    grid.getOrCreate({1, 4, 2});
    EXPECT_EQ(grid.columnTop(1, 2), 5);
    EXPECT_EQ(grid.columnTop(-1, 2), 0);
    EXPECT_EQ(grid.columnTop(1, 3), 0);
    grid.clear();
    EXPECT_EQ(grid.columnTop(1, 2), 0);
}

namespace {

// Collects positions from the iterator's current point to its end, moving the iterator along.
std::vector<GridItemPos> visit(GridRegionIterator& it) {
    std::vector<GridItemPos> out;
    for (; !it.atEnd(); it.next()) {
        out.push_back(it.position());
    }
    return out;
}

} // namespace

TEST(GridRegionIterator, VisitsZThenXThenYAndYieldsSlots) {
    Grid grid(GridConfig(2, 1, 4, 2));
    GridItem& present = grid.getOrCreate({2, 1, 1});
    // Radius 1 around x 2, z 1 covers x 1-3 and z 0-2 over the whole height 0-1: 3 * 3 * 2 = 18
    // positions.
    GridRegionIterator it(grid, {2, 7, 1}, 1); // the centre's y plays no part
    EXPECT_EQ(it.minX(), 1);
    EXPECT_EQ(it.maxX(), 3);
    EXPECT_EQ(it.minZ(), 0);
    EXPECT_EQ(it.maxZ(), 2);

    std::vector<GridItemPos> order;
    int found = 0;
    for (; !it.atEnd(); it.next()) {
        order.push_back(it.position());
        if (it.current()) {
            EXPECT_EQ(it.current(), &present);
            EXPECT_EQ(it.position(), GridItemPos(2, 1, 1));
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
    ASSERT_EQ(order.size(), 18u);
    // z changes fastest, then x, then y: index 3 is the first position with x 2, and index 9 the
    // first with y 1.
    EXPECT_EQ(order[0], GridItemPos(1, 0, 0));
    EXPECT_EQ(order[1], GridItemPos(1, 0, 1));
    EXPECT_EQ(order[3], GridItemPos(2, 0, 0));
    EXPECT_EQ(order[9], GridItemPos(1, 1, 0));
    EXPECT_EQ(order[17], GridItemPos(3, 1, 2));
    // Once past the end, current() is null.
    EXPECT_EQ(it.current(), nullptr);
    it.next(); // harmless past the end
    EXPECT_TRUE(it.atEnd());

    // restart replays the same sequence from the first position.
    it.restart();
    EXPECT_FALSE(it.atEnd());
    EXPECT_EQ(it.position(), GridItemPos(1, 0, 0));
    EXPECT_EQ(visit(it), order);
}

TEST(GridRegionIterator, ClampsToTheGrid) {
    Grid grid(GridConfig(24, 1, 42, 3));

    GridRegionIterator corner(grid, {0, 0, 0}, 8);
    const auto cornerVisited = visit(corner);
    // Radius 8 at the corner is clipped at the low bound to x and z 0-8: 9 * 9 * 3 positions.
    EXPECT_EQ(cornerVisited.size(), 9u * 9u * 3u);
    for (const GridItemPos& p : cornerVisited) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 8 && p.z >= 0 && p.z <= 8) << p;
    }

    GridRegionIterator column(grid, {5, 0, 40}, 0);
    const std::vector<GridItemPos> expected{{5, 0, 40}, {5, 1, 40}, {5, 2, 40}};
    EXPECT_EQ(visit(column), expected);

    GridRegionIterator farEdge(grid, {41, 0, 41}, 2);
    // Centre 41 is the last column of width 42, so x and z span 39-41.
    EXPECT_EQ(visit(farEdge).size(), 3u * 3u * 3u);
}

TEST(GridRegionIterator, EmptyRangeEndsAtOnce) {
    Grid grid(GridConfig(2, 1, 4, 2));
    grid.getOrCreate({0, 0, 0});
    // Ranges wholly off the grid on x or z, a negative radius, and centres at the int32 limits,
    // where adding or subtracting the radius leaves the int32 range, must all start already at the
    // end.
    const std::vector<std::pair<GridItemPos, std::int32_t>> cases{
        {{-3, 0, 0}, 2},         {{6, 0, 1}, 2},
        {{1, 0, 10}, 5},         {{1, 0, -2}, 1},
        {{1, 0, 1}, -1}, // a negative radius covers nothing
        {{2147483647, 0, 0}, 1}, {{-2147483647 - 1, 0, 0}, 1},
    };
    for (const auto& [centre, r] : cases) {
        GridRegionIterator it(grid, centre, r);
        EXPECT_TRUE(it.atEnd()) << centre << " r=" << r;
        EXPECT_EQ(it.current(), nullptr);
        it.restart();
        EXPECT_TRUE(it.atEnd());
    }
    // A huge radius around an inside centre clamps to the whole grid.
    GridRegionIterator all(grid, {1, 0, 1}, 2147483647);
    // The radius must clamp without overflowing, giving all 4 * 4 * 2 = 32 slots.
    EXPECT_EQ(visit(all).size(), 32u);
}
