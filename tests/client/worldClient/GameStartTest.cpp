// The decisions of a game start that need no window: the local server's
// command line, the configured values and what a server sends.

#include "client/worldClient/GameStart.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mossgrid::Test::errorText;
using namespace Mossgrid;
using namespace Mossgrid::Client;

// Each path handed to the server is the configuration's directory joined with a fixed file or
// directory name, and each is wrapped in double quotes.
TEST(GameStart, LocalServerCommandLineQuotesThePathsBesideTheConfiguration) {
    // The space in "My Games" is why the quotes are needed: unquoted, the path would split into
    // two arguments.
    EXPECT_EQ(localServerCommandLine("mossgrid_server.exe", "/home/ada/My Games", 7777, false),
              "mossgrid_server.exe --config \"/home/ada/My Games/local-server.toml\" --port 7777"
              " --world-data \"/home/ada/My Games/local-world-data\""
              " --log-file \"/home/ada/My Games/local-server.log\" --survival-enabled false");
    // The survival flag is spelled as the words true or false, and the port is written as a plain
    // decimal number.
    EXPECT_EQ(localServerCommandLine("srv", "/d", 1, true),
              "srv --config \"/d/local-server.toml\" --port 1 --world-data \"/d/local-world-data\""
              " --log-file \"/d/local-server.log\" --survival-enabled true");
    // The configuration directory is the parent of the configuration file's path, so the server's
    // files land beside client.toml.
    EXPECT_EQ(configDirectory("/d/e/client.toml"), std::filesystem::path("/d/e"));
}

// A world is said to be generated only where the server will generate one:
// a directory without header.dat (missing, empty, or left half made).
TEST(GameStart, TheLocalServersStartingTextSaysAWorldIsGeneratedOnlyWhenThereIsNone) {
    const Mossgrid::Test::TempDir dir;
    // This world directory holds a subdirectory but no header.dat, the state a generation stopped
    // halfway would leave.
    std::filesystem::create_directories(dir / "half" / "grid");
    std::filesystem::create_directories(dir / "saved");
    // An empty header.dat is enough to count as saved, so only whether the file exists is being
    // tested, not what it holds.
    Mossgrid::Test::TempDir::writeFile(dir / "saved" / "header.dat", "");
    const std::string generated =
        "Starting the local server (a new world is generated first, which may take a while)...";
    EXPECT_EQ(localServerStartingText(dir / "missing"), generated);
    EXPECT_EQ(localServerStartingText(dir / "half"), generated);
    EXPECT_EQ(localServerStartingText(dir / "saved"), "Starting the local server and loading its world...");
    // With no world directory known, the text cannot tell whether a world exists, so it names both
    // outcomes.
    EXPECT_EQ(localServerStartingText(std::nullopt),
              "Starting the local server (if it has no world yet, one is generated first, which may take a "
              "while)...");
}

TEST(GameStart, PortsOutsideTheTcpRangeAreRefusedNotCut) {
    EXPECT_EQ(checkedPort(1), 1);
    EXPECT_EQ(checkedPort(65535), 65535);
    // Out-of-range values throw rather than wrap: cut to 16 bits, 65536 would become 0 and 70000
    // would become 4464.
    for (const int port : {0, -1, 65536, 70000}) {
        EXPECT_EQ(errorText([&] { checkedPort(port); }),
                  "Port must be between 1 and 65535 (configured: " + std::to_string(port) + ")");
    }
}

TEST(GameStart, HelloProfileTakesTheAppearanceByNameWithTheFixedSeed) {
    ClientConfig::ProfileSection section;
    section.uuid = "player-1";
    section.name = "Ada";
    section.skinTone = "dark";
    section.shoeColor = "white";
    section.emblem = "cross";
    const PlayerProfile profile = helloProfile(section);
    EXPECT_EQ(profile.uuid, "player-1");
    EXPECT_EQ(profile.name, "Ada");
    // The seed is fixed at the largest 32-bit value whatever the section holds; only the named
    // colours and emblem vary.
    EXPECT_EQ(profile.appearance.appearanceSeed, 0xFFFFFFFFu);
    EXPECT_EQ(profile.appearance.skinTone, 4);
    EXPECT_EQ(profile.appearance.shoeColor, 6);
    // pantsColor is never set here, so the section's default name gives index 8.
    EXPECT_EQ(profile.appearance.pantsColor, 8);
    EXPECT_EQ(profile.appearance.emblem, 3);

    section.hairColor = "green";
    // An unknown name makes helloProfile throw, and the error text includes the name it refused.
    EXPECT_NE(errorText([&] { helloProfile(section); }).find("green"), std::string::npos);
}

TEST(GameStart, OfflineGridFromTheWorldSection) {
    ClientConfig::WorldSection world;
    world.gridItemSizeXz = 8;
    world.gridItemSizeY = 8;
    world.sizeXzBlocks = 70;
    world.sizeYBlocks = 32;
    // The block sizes round down to whole grid items: 70 / 8 gives 8 items across x and z (6
    // blocks are dropped), and 32 / 8 gives 4 items up.
    EXPECT_EQ(offlineGridConfig(world), GridConfig(8, 8, 8, 4));

    struct Case {
        int itemXz, itemY, sizeXz, sizeY;
        const char* expected;
    };
    // Each case sets all four fields, so no value carries over from the case before it.
    for (const Case& c : std::vector<Case>{
             {0, 8, 64, 32,
              "[world] grid_item_size_xz and grid_item_size_y must be positive (configured: 0 and 8)"},
             {8, -1, 64, 32,
              "[world] grid_item_size_xz and grid_item_size_y must be positive (configured: 8 and -1)"},
             {8, 8, 4, 32,
              "[world] size_xz_blocks and size_y_blocks hold no whole grid item (configured: 4 x 32 blocks "
              "in grid "
              "items of 8 x 8)"},
             {8, 8, 64, 0,
              "[world] size_xz_blocks and size_y_blocks hold no whole grid item (configured: 64 x 0 blocks "
              "in grid "
              "items of 8 x 8)"},
             // Counts the world keeps in 32 bits.
             {2147483647, 2147483647, 2147483647, 2147483647,
              "[world] grid_item_size_xz and grid_item_size_y give grid items of more than 2147483647 blocks "
              "(configured: 2147483647 and 2147483647)"},
             {46341, 1, 46341, 1,
              "[world] grid_item_size_xz and grid_item_size_y give grid items of more than 2147483647 blocks "
              "(configured: 46341 and 1)"},
             {1, 1, 2147483647, 2147483647,
              "[world] size_xz_blocks and size_y_blocks give more than 2147483647 grid items (configured: "
              "2147483647 x 2147483647 blocks in grid items of 1 x 1)"},
             {1, 2, 46341, 2,
              "[world] size_xz_blocks and size_y_blocks give more than 2147483647 grid items (configured: "
              "46341 x 2 blocks in grid items of 1 x 2)"},
         }) {
        world.gridItemSizeXz = c.itemXz;
        world.gridItemSizeY = c.itemY;
        world.sizeXzBlocks = c.sizeXz;
        world.sizeYBlocks = c.sizeY;
        EXPECT_EQ(errorText([&] { offlineGridConfig(world); }), c.expected);
    }
    // The largest counts that fit.
    world = {46340, 1, 46340, 1, 0, "flatGrass"};
    // 46340 * 46340 = 2147395600 still fits, so one item of that size is accepted with counts of 1
    // x 1.
    EXPECT_EQ(offlineGridConfig(world), GridConfig(46340, 1, 1, 1));
    world = {1, 1, 46340, 1, 0, "flatGrass"};
    EXPECT_EQ(offlineGridConfig(world), GridConfig(1, 1, 46340, 1));
}

TEST(GameStart, APlayerSpawnThatIsNotFiniteIsRefused) {
    const Net::PlayerSpawn fine{7, -1.5e9f, 0.0f, 20.0f, 0.6f, 1.8f, 0.6f};
    // A very large but finite coordinate passes; errorText gives "no error" when the call throws
    // nothing.
    EXPECT_EQ(errorText([&] { checkSpawn(fine); }), "no error");

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        // A pointer to one float member of the spawn lets each case break exactly one field.
        float Net::PlayerSpawn::*field;
        float value;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {&Net::PlayerSpawn::x, nan, "Server sent an invalid player spawn: x is nan"},
             {&Net::PlayerSpawn::y, inf, "Server sent an invalid player spawn: y is inf"},
             {&Net::PlayerSpawn::z, -inf, "Server sent an invalid player spawn: z is -inf"},
             {&Net::PlayerSpawn::sizeX, nan, "Server sent an invalid player spawn: size x is nan"},
             {&Net::PlayerSpawn::sizeY, -inf, "Server sent an invalid player spawn: size y is -inf"},
             {&Net::PlayerSpawn::sizeZ, inf, "Server sent an invalid player spawn: size z is inf"},
         }) {
        Net::PlayerSpawn spawn = fine;
        // The copy of fine gets a single bad field, so the message must name that field and its
        // value, spelled nan, inf or -inf.
        spawn.*c.field = c.value;
        EXPECT_EQ(errorText([&] { checkSpawn(spawn); }), c.expected);
    }
}

} // namespace
