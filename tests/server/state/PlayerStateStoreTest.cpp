/*
 * Tests PlayerStateStore, which saves a map of player states keyed by uuid to player-state.toml as
 * an array of player tables and loads them back. Loading repairs hydration values against the
 * survival configuration, skips elements it cannot use, and keeps the last element for a repeated
 * uuid. Saving writes repaired values without changing the map, returns the uuids it had to leave
 * out, and throws when the file cannot be written.
 */
#include "server/state/PlayerStateStore.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

using Mossgrid::HydrationState;
using Mossgrid::SurvivalConfig;
using Mossgrid::Server::PlayerState;
using Mossgrid::Server::PlayerStateMap;
using Mossgrid::Server::PlayerStateStore;
using Mossgrid::Test::TempDir;

namespace {

// Builds a state with hydration enabled, matching what a load with survival enabled produces.
PlayerState state(Gl::Point position, double health, double water, double capacity, double thirst,
                  double empty) {
    PlayerState s;
    s.position = position;
    s.hydration.enabled = true;
    s.hydration.health = health;
    s.hydration.waterMl = water;
    s.hydration.packCapacityMl = capacity;
    s.hydration.pendingThirstMl = thirst;
    s.hydration.emptySeconds = empty;
    return s;
}

// Loads `text` written as the file of a store with `survival`.
PlayerStateMap loadText(const TempDir& dir, const std::string& text, const SurvivalConfig& survival = {}) {
    // Writes the text as the store's file in dir, then loads it with a store built from the given
    // survival configuration.
    TempDir::writeFile(dir / PlayerStateStore::fileName, text);
    return PlayerStateStore(dir.path(), survival).load();
}

} // namespace

TEST(PlayerStateStore, WritesTheExactLayoutAndReadsItBack) {
    TempDir dir;
    PlayerStateStore store(dir.path() / "world", SurvivalConfig{});
    PlayerStateMap states;
    states["b-uuid"] = state({64.3f, -2.0f, 0.5f}, 150.0, 1234.5, 2000.0, 0.05, 0.0);
    // The quote and backslash in this uuid test escaping, and map order puts it first in the file.
    states["a\"q\\uuid"] = state({1.0f, 2.0f, 3.0f}, 80.0, 0.0, 1000.0, 12.0, 700.25);

    EXPECT_TRUE(store.save(states).empty());
    // Whole values are written as integers and others with 17 significant digits, so the float
    // 64.3 becomes 64.300003051757812. Health of 150 is written as 100.
    const std::string expected = "[[player]]\n"
                                 "uuid = \"a\\\"q\\\\uuid\"\n"
                                 "x = 1\ny = 2\nz = 3\n"
                                 "health = 80\nwater_ml = 0\npack_capacity_ml = 1000\n"
                                 "pending_thirst_ml = 12\nempty_seconds = 700.25\n"
                                 "\n"
                                 "[[player]]\n"
                                 "uuid = \"b-uuid\"\n"
                                 "x = 64.300003051757812\ny = -2\nz = 0.5\n"
                                 "health = 100\nwater_ml = 1234.5\npack_capacity_ml = 2000\n"
                                 "pending_thirst_ml = 0.050000000000000003\nempty_seconds = 0\n"
                                 "\n";
    const std::string written = TempDir::readFile(dir / "world" / "player-state.toml");
    EXPECT_EQ(written, expected);
    // The map keeps what it held; only the file is repaired.
    EXPECT_EQ(states["b-uuid"].hydration.health, 150.0);

    SurvivalConfig on;
    on.enabled = true;
    // Loading with survival enabled turns hydration on, matching the helper's states, and gives
    // back the clamped health.
    const PlayerStateMap loaded = PlayerStateStore(dir.path() / "world", on).load();
    PlayerStateMap repaired = states;
    repaired["b-uuid"].hydration.health = 100.0;
    EXPECT_EQ(loaded, repaired);

    // Saving what was loaded changes no byte.
    EXPECT_TRUE(store.save(loaded).empty());
    EXPECT_EQ(TempDir::readFile(dir / "world" / "player-state.toml"), expected);
}

TEST(PlayerStateStore, WholeCoordinatesBeyondTwoTo53AreWrittenAsIntegersAndReadBack) {
    TempDir dir;
    PlayerStateStore store(dir.path(), SurvivalConfig{});
    PlayerStateMap states;
    // 1e16f and -3e16f are whole floats beyond 2^53, and they are written as the exact integers
    // they hold.
    states["u"] = state({1e16f, -3e16f, 0x1p60f}, 100.0, 2000.0, 2000.0, 0.0, 0.0);
    // Under the default survival configuration hydration loads as disabled, so the saved state
    // must match that.
    states["u"].hydration.enabled = false;
    EXPECT_TRUE(store.save(states).empty());
    const std::string written = TempDir::readFile(dir / PlayerStateStore::fileName);
    EXPECT_NE(written.find("x = 10000000272564224\ny = -30000000817692672\nz = 1.152921504606847e+18\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(store.load(), states);
}

TEST(PlayerStateStore, EmptyMapGivesAnEmptyFileAndMissingFileLoadsEmpty) {
    TempDir dir;
    PlayerStateStore store(dir.path(), SurvivalConfig{});
    // Loading with no file present creates nothing in the directory.
    EXPECT_TRUE(store.load().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    store.save({});
    EXPECT_EQ(TempDir::readFile(dir / "player-state.toml"), "");
    EXPECT_TRUE(store.load().empty());
}

TEST(PlayerStateStore, ElementsAreReadLeniently) {
    SurvivalConfig survival;
    survival.enabled = true;
    survival.packCapacityMl = 3000.0;
    struct Case {
        const char* name;
        std::string element;                 // lines after "[[player]]"
        std::optional<PlayerState> expected; // nullopt: skipped
    };
    const auto loaded = [](Gl::Point p, double health, double water, double capacity) {
        PlayerState s = state(p, health, water, capacity, 0.0, 0.0);
        return std::optional<PlayerState>(s);
    };
    // With survival capacity 3000, elements lacking a non-empty string uuid or having a non-finite
    // coordinate are dropped. A string coordinate reads 0, and an integer above 2^53 that a double
    // cannot hold exactly reads 0. Health is held to at most 100, and infinite health resets to
    // 100. A negative capacity falls back to 3000, and water is held to the capacity, defaulting
    // to it when missing.
    const Case cases[] = {
        {"no uuid", "x = 1\n", std::nullopt},
        {"empty uuid", "uuid = \"\"\n", std::nullopt},
        {"numeric uuid", "uuid = 7\n", std::nullopt},
        {"x inf", "uuid = \"u\"\nx = inf\n", std::nullopt},
        {"y nan", "uuid = \"u\"\ny = nan\n", std::nullopt},
        {"defaults", "uuid = \"u\"\n", loaded({0, 0, 0}, 100.0, 3000.0, 3000.0)},
        {"string x", "uuid = \"u\"\nx = \"5\"\ny = 4\n", loaded({0, 4, 0}, 100.0, 3000.0, 3000.0)},
        {"huge integer x", "uuid = \"u\"\nx = 9007199254740993\nz = 9007199254740992\n",
         loaded({0, 0, 9007199254740992.0f}, 100.0, 3000.0, 3000.0)},
        {"integer and float alike", "uuid = \"u\"\nhealth = 80\nwater_ml = 10.0\n",
         loaded({0, 0, 0}, 80.0, 10.0, 3000.0)},
        {"health above the maximum", "uuid = \"u\"\nhealth = 150\n",
         loaded({0, 0, 0}, 100.0, 3000.0, 3000.0)},
        {"infinite health", "uuid = \"u\"\nhealth = -inf\n", loaded({0, 0, 0}, 100.0, 3000.0, 3000.0)},
        {"unusable capacity", "uuid = \"u\"\npack_capacity_ml = -5\n",
         loaded({0, 0, 0}, 100.0, 3000.0, 3000.0)},
        {"water above the capacity", "uuid = \"u\"\npack_capacity_ml = 500\nwater_ml = 900\n",
         loaded({0, 0, 0}, 100.0, 500.0, 500.0)},
        {"missing water follows the capacity", "uuid = \"u\"\npack_capacity_ml = 500\n",
         loaded({0, 0, 0}, 100.0, 500.0, 500.0)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Every element carries an unknown key, which must not change the result.
        const PlayerStateMap states = loadText(dir, "[[player]]\n" + c.element + "unknown = 3\n", survival);
        if (!c.expected) {
            EXPECT_TRUE(states.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(states.size(), 1u) << c.name;
        EXPECT_EQ(states.begin()->first, "u") << c.name;
        EXPECT_EQ(states.begin()->second, *c.expected) << c.name;
    }
}

TEST(PlayerStateStore, LaterElementOfAUuidWinsAndOddShapesAreSkipped) {
    TempDir dir;
    // The later element for u replaces the earlier one whole, so its health is back to the default
    // 100 rather than 10.
    const PlayerStateMap states = loadText(dir, "[[player]]\nuuid = \"u\"\nx = 1\nhealth = 10\n\n"
                                                "[[player]]\nuuid = \"v\"\nz = 2\n\n"
                                                "[[player]]\nuuid = \"u\"\nx = 5\n\n");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at("u").position, (Gl::Point{5, 0, 0}));
    EXPECT_EQ(states.at("u").hydration.health, 100.0);
    EXPECT_FALSE(states.at("u").hydration.enabled);

    EXPECT_TRUE(loadText(dir, "player = 3\n").empty());
    // Within an array, only table elements are read.
    EXPECT_EQ(loadText(dir, "player = [1, \"x\", { uuid = \"w\" }]\n").size(), 1u);
}

TEST(PlayerStateStore, UnparsableFileIsKeptAsideAndReported) {
    TempDir dir;
    const std::string broken = "[[player]]\nuuid = \"u\nx = 1\n";
    TempDir::writeFile(dir / "player-state.toml", broken);
    PlayerStateStore store(dir.path(), SurvivalConfig{});
    // After throwing, the file has been renamed with a .bad suffix, so the next load finds no file
    // and returns empty.
    EXPECT_THROW(store.load(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "player-state.toml"));
    EXPECT_EQ(TempDir::readFile(dir / "player-state.toml.bad"), broken);
    EXPECT_TRUE(store.load().empty());
}

TEST(PlayerStateStore, UuidThatIsNotUtf8IsLeftOutAndReportedOnce) {
    TempDir dir;
    PlayerStateStore store(dir.path(), SurvivalConfig{});
    PlayerStateMap states;
    // A uuid that is not valid UTF-8 is left out of the file and returned by the first save only;
    // the second save returns nothing.
    const std::string cut = "player-\xE2\x82"; // a multi-byte character cut in two
    states[cut] = PlayerState{};
    states["ok"] = PlayerState{};

    EXPECT_EQ(store.save(states), std::vector<std::string>{cut});
    EXPECT_TRUE(store.save(states).empty());
    const PlayerStateMap loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded.count("ok"));
}

TEST(PlayerStateStore, FailedSaveThrowsAndKeepsThePreviousFile) {
    TempDir dir;
    TempDir::writeFile(dir / "world", "a file where the directory should be");
    PlayerStateStore blocked(dir / "world", SurvivalConfig{});
    // The failed save throws, and the file standing where the directory should be keeps its bytes.
    EXPECT_THROW(blocked.save({}), std::runtime_error);
    EXPECT_EQ(TempDir::readFile(dir / "world"), "a file where the directory should be");
}
