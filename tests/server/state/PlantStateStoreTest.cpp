/*
 * Tests PlantStateStore, which saves a list of plant positions as an array of plant tables in
 * plant-state.toml and loads them back. Loading reads odd values leniently, and a file that cannot
 * be parsed is moved aside.
 */
#include "server/state/PlantStateStore.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using Mossgrid::BlockPos;
using Mossgrid::Server::PlantStateStore;
using Mossgrid::Test::TempDir;

TEST(PlantStateStore, WritesTheExactLayoutAndReadsItBack) {
    TempDir dir;
    PlantStateStore store(dir / "world");
    // Duplicates and extreme 32-bit coordinates are kept as given, in their order.
    const std::vector<BlockPos> positions{{-3, 0, 2147483647}, {5, -2147483647 - 1, 7}, {-3, 0, 2147483647}};
    store.save(positions);
    EXPECT_EQ(TempDir::readFile(dir / "world" / "plant-state.toml"),
              "[[plant]]\nx = -3\ny = 0\nz = 2147483647\n\n"
              "[[plant]]\nx = 5\ny = -2147483648\nz = 7\n\n"
              "[[plant]]\nx = -3\ny = 0\nz = 2147483647\n\n");
    EXPECT_EQ(store.load(), positions);

    // An empty list still writes the file, just with no content.
    store.save({});
    EXPECT_EQ(TempDir::readFile(dir / "world" / "plant-state.toml"), "");
    EXPECT_TRUE(store.load().empty());
}

TEST(PlantStateStore, CoordinateFormsReadAsWholeNumbersOrZero) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Whole-valued numbers and booleans become coordinates. Fractions, strings, values outside 32
    // bits, NaN, infinity and arrays become 0, and unknown keys such as kind are ignored.
    const Case cases[] = {
        {"7", 7},   {"7.0", 7},   {"true", 1},       {"false", 0},
        {"7.5", 0}, {"\"7\"", 0}, {"3000000000", 0}, {"-2147483648", -2147483648},
        {"nan", 0}, {"inf", 0},   {"1e300", 0},      {"[7]", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TempDir::writeFile(dir / "plant-state.toml",
                           std::string("[[plant]]\nx = ") + c.text + "\ny = 1\nz = 2\nkind = \"crop\"\n");
        PlantStateStore store(dir.path());
        EXPECT_EQ(store.load(), (std::vector<BlockPos>{{c.expected, 1, 2}})) << c.text;
    }
}

TEST(PlantStateStore, OddShapesLoadWhatTheyCan) {
    TempDir dir;
    PlantStateStore store(dir.path());
    EXPECT_FALSE(store.hasLoaded());
    // A missing file loads as empty, creates nothing, and still counts as loaded.
    EXPECT_TRUE(store.load().empty()); // no file
    EXPECT_TRUE(store.hasLoaded());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    TempDir::writeFile(dir / "plant-state.toml", "plant = 5\n");
    EXPECT_TRUE(store.load().empty());
    // Elements that are not tables are skipped, and missing coordinates read as 0.
    TempDir::writeFile(dir / "plant-state.toml", "plant = [3, {}, { x = 4 }]\n");
    EXPECT_EQ(store.load(), (std::vector<BlockPos>{{0, 0, 0}, {4, 0, 0}}));
}

TEST(PlantStateStore, UnparsableFileIsKeptAside) {
    TempDir dir;
    const std::string broken = "[[plant]]\nx = 1\ny =\n";
    TempDir::writeFile(dir / "plant-state.toml", broken);
    PlantStateStore store(dir.path());
    // load throws on a syntax error, after renaming the file with a .bad suffix.
    EXPECT_THROW(store.load(), std::runtime_error);
    EXPECT_TRUE(store.hasLoaded()); // moved aside, so a save can no longer destroy it
    EXPECT_EQ(TempDir::readFile(dir / "plant-state.toml.bad"), broken);
    EXPECT_FALSE(std::filesystem::exists(dir / "plant-state.toml"));
}

TEST(PlantStateStore, FailedSaveThrows) {
    TempDir dir;
    TempDir::writeFile(dir / "world", "a file where the directory should be");
    // save throws when a file stands where the store's directory should be.
    EXPECT_THROW(PlantStateStore(dir / "world").save({{1, 2, 3}}), std::runtime_error);
}
