/*
 * Tests terrain generation in four parts: the noise helpers, the catalog that maps generator names
 * to generators, the flatGrass generator, and the simplexNoise generator, whose layout of each
 * column comes from the static columnProfile. The helpers build a World from a WorldShape, run a
 * named generator over the whole grid, and gather every non-empty block so whole worlds can be
 * compared. The simplexNoise tests compute each column's profile again and check every block of
 * that column against it.
 */
#include "core/TerrainGenerator.h"
#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/TerrainGeneratorNoise.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace Mossgrid;

namespace {

// The world is itemSize × gridWidth blocks across on both x and z, and itemHeight × gridHeight
// rows high, starting at row bottom. For {6, 2, 4, 4, 0} that is 24 columns each way and 8 rows
// from y = 0.
struct WorldShape {
    std::int32_t itemSize, itemHeight, gridWidth, gridHeight, bottom;
};

std::unique_ptr<World> makeWorld(const WorldShape& s) {
    return std::make_unique<World>(GridConfig(s.itemSize, s.itemHeight, s.gridWidth, s.gridHeight), s.bottom);
}

// Each run builds a fresh catalog. The generator gets the world, the process-wide WorldCatalog and
// the world's grid width and height.
void runGenerator(const std::string& name, World& world) {
    auto catalog = TerrainGeneratorCatalog::create();
    const GridConfig& c = world.getGridConfig();
    catalog->get(name).run(&world, &WorldCatalog::instance(), c.gridWidth, c.gridHeight, c.gridWidth);
}

// Every non-empty block of the world, in grid-slot order.
std::vector<BlockData> allBlocks(const World& world) {
    // Grid slots are walked y, then x, then z, with the blocks inside each item after that. Two
    // equal worlds therefore give equal vectors, and slots with no item add nothing.
    std::vector<BlockData> out;
    const GridConfig& c = world.getGridConfig();
    for (std::int32_t y = 0; y < c.gridHeight; ++y) {
        for (std::int32_t x = 0; x < c.gridWidth; ++x) {
            for (std::int32_t z = 0; z < c.gridWidth; ++z) {
                const GridItemPos pos(x, y, z);
                if (const GridItem* item = world.getGridItem(pos)) {
                    for (std::int32_t i = 0; i < c.itemVolume(); ++i) {
                        const PackedBlock w = item->blocks[static_cast<std::size_t>(i)];
                        if (!Packed::isEmpty(w)) {
                            // blockPosOf turns the slot and in-item index into world coordinates,
                            // so comparisons include positions.
                            out.push_back(BlockData::fromWord(w, world.blockPosOf(pos, i)));
                        }
                    }
                }
            }
        }
    }
    return out;
}

} // namespace

TEST(TerrainNoise, PermutationAndNoiseRange) {
    // Sorting and comparing against 0..255 proves each value appears exactly once. The three
    // pinned entries fix the table's order.
    std::vector<int> values(Noise::permutation.begin(), Noise::permutation.end());
    std::sort(values.begin(), values.end());
    std::vector<int> expected(256);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(Noise::permutation[0], 151);
    EXPECT_EQ(Noise::permutation[5], 15);
    EXPECT_EQ(Noise::permutation[255], 180);

    // Lattice corners are zero; elsewhere the noise stays near -1..1 and
    // does vary (a broken hash tends to flatten it).
    EXPECT_EQ(Noise::noise2(0.0f, 0.0f), 0.0f);
    // 400 × 58 samples at non-integer steps. The values must stay within ±1.1 and pass ±0.6 in
    // both directions; lo and hi start at 0, the value at lattice corners.
    float lo = 0.0f, hi = 0.0f;
    for (int i = -200; i < 200; ++i) {
        for (int j = -200; j < 200; j += 7) {
            const float n = Noise::noise2(static_cast<float>(i) * 0.137f, static_cast<float>(j) * 0.091f);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    }
    EXPECT_GT(lo, -1.1f);
    EXPECT_LT(hi, 1.1f);
    EXPECT_LT(lo, -0.6f);
    EXPECT_GT(hi, 0.6f);
}

// Between the edges the result is 3t² − 2t³ with t = (x − edge0) / (edge1 − edge0). For edges 0
// and 2 at 0.5, t = 0.25, giving 0.1875 − 0.03125 = 0.15625.
TEST(TerrainNoise, SmoothstepClampsAndEases) {
    EXPECT_EQ(Noise::smoothstep(0.6f, 0.78f, 0.5f), 0.0f);
    EXPECT_EQ(Noise::smoothstep(0.6f, 0.78f, 0.9f), 1.0f);
    EXPECT_FLOAT_EQ(Noise::smoothstep(0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Noise::smoothstep(0.0f, 2.0f, 0.5f), 0.15625f);
}

// Lookup is exact, so "flatgrass" throws with the name in the message. The simplexNoise entry must
// be a SimplexNoiseTerrainGenerator.
TEST(TerrainGeneratorCatalog, NamesAndUnknownName) {
    auto catalog = TerrainGeneratorCatalog::create();
    EXPECT_EQ(catalog->names(), (std::vector<std::string>{"flatGrass", "simplexNoise"}));
    EXPECT_EQ(catalog->get("flatGrass").name, "flatGrass");
    EXPECT_NE(dynamic_cast<SimplexNoiseTerrainGenerator*>(&catalog->get("simplexNoise")), nullptr);
    try {
        catalog->get("flatgrass");
        FAIL() << "a name that differs in case was accepted";
    } catch (const TerrainGeneratorCatalogError& e) {
        EXPECT_STREQ(e.what(), "Terrain generator not found: flatgrass");
    }
}

// Each world gets exactly width² grass blocks on one row. That row is y = 0 when 0 lies inside the
// world, otherwise the bottom row. With bottom 64 and 8 rows the world spans 64..71, so the sheet
// lies at 64. With bottom -16 and 4 rows it spans -16..-13, so it lies at -16.
TEST(FlatTerrainGenerator, OneGrassSheetOverEveryColumnInsideTheWorld) {
    struct Case {
        WorldShape shape;
        std::int32_t row;
    };
    const std::vector<Case> cases{
        {{6, 2, 4, 4, 0}, 0},     // even width: x and z from -12 to 11
        {{5, 1, 3, 4, 0}, 0},     // odd width: x and z from -7 to 7, no column left out
        {{4, 4, 2, 2, 64}, 64},   // y = 0 lies below the world: its bottom row
        {{4, 4, 2, 4, -8}, 0},    // a world reaching below 0 still gets its sheet at 0
        {{4, 4, 2, 1, -16}, -16}, // and one entirely below 0 gets it on its bottom row
    };
    for (const Case& c : cases) {
        auto world = makeWorld(c.shape);
        runGenerator("flatGrass", *world);
        const std::int32_t width = c.shape.itemSize * c.shape.gridWidth;
        const std::vector<BlockData> blocks = allBlocks(*world);
        // Since every block shares one row, a count of width² means no column is missed or
        // doubled.
        ASSERT_EQ(blocks.size(), static_cast<std::size_t>(width) * width) << "bottom " << c.shape.bottom;
        for (const BlockData& b : blocks) {
            ASSERT_EQ(b, BlockData(b.position, BlockType::Grass));
            ASSERT_EQ(b.position.y, c.row);
        }
    }
}

TEST(FlatTerrainGenerator, ReportsTheRegionOnStandardError) {
    auto world = makeWorld({24, 1, 42, 4, 0});
    // 24 × 42 gives 1008 columns each way and 1 × 4 gives 4 rows; the report prints those sizes
    // around center [0, 0, 0].
    testing::internal::CaptureStderr();
    runGenerator("flatGrass", *world);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "center: [0, 0, 0]\nsize: [1008, 4, 1008]\n");
    // An even width of 1008 spans -504..503, so these are opposite corners, and the row above the
    // sheet is empty.
    EXPECT_EQ(world->getBlock({-504, 0, -504}).type(), BlockType::Grass);
    EXPECT_EQ(world->getBlock({503, 0, 503}).type(), BlockType::Grass);
    EXPECT_EQ(world->getBlock({0, 1, 0}).type(), BlockType::Empty);
}

TEST(SimplexNoiseTerrainGenerator, ColumnProfileLevels) {
    // Height 512: water level 35 (L = 36), surfaces within 6..509.
    // Height 100: the level is raised to 24 rows, water level 23.
    // Height 8 counts as 16: water level 11, surfaces within 6..13.
    struct Case {
        std::int32_t base, height, water, low, high;
    };
    const std::vector<Case> cases{
        {0, 512, 35, 6, 509},
        {0, 100, 23, 6, 97},
        {-64, 512, -29, -58, 445},
        {0, 8, 11, 6, 13},
    };
    // Each base shifts every level by the same amount: with base -64, water 35 becomes -29 and the
    // surface range 6..509 becomes -58..445. Lake columns sit below the fixed water level. In
    // other columns waterY equals surfaceY, and continent stays within 0..1.
    for (const Case& c : cases) {
        int lakes = 0;
        // Steps of 9 and 11 cover 3000 × 3000 blocks coarsely, a spread wide enough to find a lake
        // at every height.
        for (std::int32_t x = -1500; x < 1500; x += 9) {
            for (std::int32_t z = -1500; z < 1500; z += 11) {
                const ColumnProfile p = SimplexNoiseTerrainGenerator::columnProfile(x, z, c.base, c.height);
                ASSERT_GE(p.surfaceY, c.low);
                ASSERT_LE(p.surfaceY, c.high);
                ASSERT_GE(p.continent, 0.0f);
                ASSERT_LE(p.continent, 1.0f);
                if (p.lake) {
                    ++lakes;
                    ASSERT_EQ(p.waterY, c.water) << x << ", " << z;
                    ASSERT_LT(p.surfaceY, p.waterY);
                } else {
                    ASSERT_EQ(p.waterY, p.surfaceY);
                }
            }
        }
        EXPECT_GT(lakes, 0) << "no lake found for height " << c.height;
    }
}

TEST(SimplexNoiseTerrainGenerator, ColumnsFollowTheirProfilesAndSlopes) {
    // 256 x 256 columns (wide enough for lakes), 64 rows above a negative bottom.
    const WorldShape shape{16, 8, 16, 8, -16};
    auto world = makeWorld(shape);
    runGenerator("simplexNoise", *world);
    // The profile is computed with the world's lowest row and its row count top − base + 1, which
    // is 64 here.
    const std::int32_t base = world->getYOffset();
    const std::int32_t top = world->getMaxLimits().y - 1;
    const BlockPos lo = world->getMinLimits(), hi = world->getMaxLimits();

    // Neighbours are clamped to the world, so an edge column compares with itself on that side, a
    // difference of 0.
    auto surfaceOf = [&](std::int32_t x, std::int32_t z) {
        x = std::clamp(x, lo.x, hi.x - 1);
        z = std::clamp(z, lo.z, hi.z - 1);
        return SimplexNoiseTerrainGenerator::columnProfile(x, z, base, top - base + 1).surfaceY;
    };
    int lakeColumns = 0, steepColumns = 0, grassTops = 0;
    for (std::int32_t x = lo.x; x < hi.x; ++x) {
        for (std::int32_t z = lo.z; z < hi.z; ++z) {
            const ColumnProfile p = SimplexNoiseTerrainGenerator::columnProfile(x, z, base, top - base + 1);
            // slope is the largest absolute surface difference to the four side neighbours.
            const std::int32_t slope = std::max(
                {std::abs(p.surfaceY - surfaceOf(x - 1, z)), std::abs(p.surfaceY - surfaceOf(x + 1, z)),
                 std::abs(p.surfaceY - surfaceOf(x, z - 1)), std::abs(p.surfaceY - surfaceOf(x, z + 1))});
            // Blocks at or below the surface are solid ground, never water. They are rock in lake
            // columns, where slope is 3 or more, and more than 2 rows down. Grass may appear only
            // on the surface block. Above the surface, a lake column holds water up to waterY, and
            // the rest is empty.
            for (std::int32_t y = base; y <= top; ++y) {
                const BlockType t = world->getBlock({x, y, z}).type();
                if (y <= p.surfaceY) {
                    ASSERT_NE(t, BlockType::Empty) << x << ", " << y << ", " << z;
                    ASSERT_NE(t, BlockType::Water);
                    if (p.lake || slope >= 3 || p.surfaceY - y > 2) {
                        ASSERT_EQ(t, BlockType::Rock) << x << ", " << y << ", " << z;
                    }
                    if (t == BlockType::Grass) {
                        ASSERT_EQ(y, p.surfaceY);
                    }
                } else if (p.lake && y <= p.waterY) {
                    ASSERT_EQ(t, BlockType::Water) << x << ", " << y << ", " << z;
                } else {
                    ASSERT_EQ(t, BlockType::Empty) << x << ", " << y << ", " << z;
                }
            }
            lakeColumns += p.lake ? 1 : 0;
            steepColumns += slope >= 3 ? 1 : 0;
            grassTops += world->getBlock({x, p.surfaceY, z}).type() == BlockType::Grass ? 1 : 0;
        }
    }
    // These counts confirm that lakes, steep columns and grass tops all occur here, so none of the
    // branches above went untested.
    EXPECT_GT(steepColumns, 0);
    EXPECT_GT(grassTops, 0);
    EXPECT_GT(lakeColumns, 0);
}

// Two worlds of the same shape must come out equal block for block, and not empty.
TEST(SimplexNoiseTerrainGenerator, SameWorldGetsTheSameTerrain) {
    const WorldShape shape{8, 4, 8, 16, 0};
    auto a = makeWorld(shape);
    auto b = makeWorld(shape);
    runGenerator("simplexNoise", *a);
    runGenerator("simplexNoise", *b);
    const std::vector<BlockData> blocksA = allBlocks(*a);
    EXPECT_FALSE(blocksA.empty());
    EXPECT_EQ(blocksA, allBlocks(*b));
}

// Every column must have a non-empty bottom block. Worlds under 16 rows, here 8 and 6, must also
// be filled at the top row. The 40-row world is exempt.
TEST(SimplexNoiseTerrainGenerator, SmallAndOddWorldsAreFilledToTheirEdges) {
    const std::vector<WorldShape> shapes{
        {5, 1, 3, 40, 0}, // odd width: columns -7..7
        {8, 8, 2, 1, 0},  // 8 rows: surfaces are cut at the top row
        {4, 2, 2, 3, 10}, // 6 rows above a positive bottom
    };
    for (const WorldShape& s : shapes) {
        auto world = makeWorld(s);
        runGenerator("simplexNoise", *world);
        const BlockPos lo = world->getMinLimits(), hi = world->getMaxLimits();
        const bool tiny = hi.y - lo.y < 16;
        for (std::int32_t x = lo.x; x < hi.x; ++x) {
            for (std::int32_t z = lo.z; z < hi.z; ++z) {
                ASSERT_NE(world->getBlock({x, lo.y, z}).type(), BlockType::Empty) << x << ", " << z;
                if (tiny) {
                    // Surfaces lie at least 6 rows up, so the cut column reaches the top.
                    ASSERT_NE(world->getBlock({x, hi.y - 1, z}).type(), BlockType::Empty) << x << ", " << z;
                }
            }
        }
    }
}
