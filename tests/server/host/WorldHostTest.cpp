/*
 * Tests how WorldHost starts, stops and acts before it has a world, using the fixture's config,
 * temporary directory and host helpers. A table of broken [world] sections is applied one at a
 * time: on an empty directory each must make start throw before any world or header exists, while
 * over a stored world the same sections are ignored and the stored shape loads. Other tests check
 * construction-time settings and save countdowns, and that a first start generates and saves a
 * world that a later start reloads. They also check that a header-less leftover directory is
 * replaced whole, and that entry points without a world either throw a fixed message or return
 * nothing.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/WorldFiles.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace Mossgrid::Test {
namespace {

using Server::WorldHost;

class WorldHostTest : public WorldHostFixture {};

// Names one change to a valid world section; the name goes into SCOPED_TRACE so a failing case
// shows which change it was.
struct BrokenWorldSection {
    const char* name;
    void (*apply)(Server::ServerConfig::WorldSection&);
};

// Each entry turns the small test world's section into one the host must refuse when it makes a
// new world, and must ignore when a stored world already exists.
const BrokenWorldSection brokenWorldSections[] = {
    {"item size 0", [](auto& w) { w.gridItemSizeXz = 0; }},
    {"negative item height", [](auto& w) { w.gridItemSizeY = -16; }},
    {"width 0", [](auto& w) { w.sizeXzBlocks = 0; }},
    {"negative height", [](auto& w) { w.sizeYBlocks = -32; }},
    {"narrower than one item", [](auto& w) { w.sizeXzBlocks = 15; }},
    {"lower than one item", [](auto& w) { w.sizeYBlocks = 8; }},
    {"item beyond a snapshot frame",
     [](auto& w) {
         // The world is widened along with the item so that the item still divides it (1024 / 512
         // = 2) and the height still holds two items; what is left out of bounds is the item
         // against a snapshot frame.
         w.gridItemSizeXz = 512;
         w.gridItemSizeY = 16;
         w.sizeXzBlocks = 1024;
     }},
    {"bottom off the item rows", [](auto& w) { w.bottomY = 5; }},
};

TEST_F(WorldHostTest, RefusesWorldSectionsThatCannotMakeANewWorld) {
    // The config is rebuilt on the same directory each round, so this header path stays valid for
    // every case.
    const std::filesystem::path header = std::filesystem::path(config.paths.worldData) / "header.dat";
    for (const BrokenWorldSection& c : brokenWorldSections) {
        SCOPED_TRACE(c.name);
        // A fresh config per case keeps each broken value alone, so one refusal cannot hide
        // another.
        config = makeSmallServerConfig(dir.path());
        c.apply(config.world);
        buildHost();
        // Output is captured so the test can prove that the creation message was never printed.
        testing::internal::CaptureStdout();
        try {
            host->start();
            // Reached only when start returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(contains(e.what(), "Invalid [world] configuration: ")) << e.what();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // Refused before anything of a world was made.
        EXPECT_FALSE(contains(out, "creating new world")) << out;
        EXPECT_EQ(host->guardedWorld.world, nullptr);
        // The host is destroyed before the header check, so nothing written while it shuts down
        // can slip past the check.
        host.reset();
        EXPECT_FALSE(std::filesystem::exists(header));
    }
}

TEST_F(WorldHostTest, WorldSectionIsNotCheckedOverAStoredWorld) {
    testing::internal::CaptureStdout();
    startHost();
    host.reset();
    // The output of the first, good start only creates the stored world and is thrown away.
    testing::internal::GetCapturedStdout();

    for (const BrokenWorldSection& c : brokenWorldSections) {
        SCOPED_TRACE(c.name);
        config = makeSmallServerConfig(dir.path());
        c.apply(config.world);
        testing::internal::CaptureStdout();
        std::string error;
        try {
            startHost();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // Any exception from start would leave a message here; an empty string means every broken
        // section was accepted over the stored world.
        ASSERT_EQ(error, "");
        EXPECT_FALSE(contains(out, "creating new world")) << out;
        // The shape comes from the stored header, not from the broken section just applied.
        EXPECT_TRUE(contains(out, "world config: [4 x 2; 16 x 16]\n")) << out;
        ASSERT_NE(host->guardedWorld.world, nullptr);
        // The offset stays 0 even in the case that set bottomY to 5, because the stored world's
        // own value is used.
        EXPECT_EQ(host->guardedWorld.world->getYOffset(), 0);
        host.reset();
    }
}

// Construction alone applies settings and countdowns; the world and both threads wait for start.
TEST_F(WorldHostTest, ConstructionAppliesSettingsAndCountdowns) {
    config.settings.creativeMode = true;
    config.settings.collisions = false;
    config.weather.saveIntervalSeconds = 0;
    config.time.saveIntervalSeconds = -3;
    WorldHost& h = buildHost();

    EXPECT_EQ(h.settings->getString("creativeMode"), "on");
    EXPECT_EQ(h.settings->getString("collisions"), "off");
    EXPECT_EQ(h.weatherSaveCountdown, 1.0);
    // A zero and a negative save interval both leave a countdown of 1.0.
    EXPECT_EQ(h.timeSaveCountdown, 1.0);
    EXPECT_EQ(h.guardedWorld.world, nullptr);
    // The engine reports to the saver, so world changes made by the engine reach the saver's
    // listener.
    EXPECT_EQ(h.engine->listener, h.saver.get());
    EXPECT_FALSE(h.engine->thread.joinable());
    EXPECT_FALSE(h.saver->thread.joinable());
}

TEST_F(WorldHostTest, FirstStartCreatesTheWorldAndALaterStartLoadsIt) {
    testing::internal::CaptureStdout();
    startHost();
    std::string out = testing::internal::GetCapturedStdout();
    // The volume counts grid items: 4 x 4 columns of 2 layers is 32.
    EXPECT_TRUE(contains(out, "creating new world, grid volume=32\n")) << out;
    EXPECT_TRUE(contains(out, "world config: [4 x 2; 16 x 16]\n")) << out;
    withWorld([](World& world) {
        // The corner (-32, 0, 31) lies inside the 64-block-wide flat world and holds its grass
        // surface; one block above is air.
        EXPECT_EQ(world.getBlock(BlockPos(-32, 0, 31)).type(), BlockType::Grass);
        EXPECT_EQ(world.getBlock(BlockPos(0, 1, 0)).type(), BlockType::Empty);
    });
    EXPECT_EQ(host->guardedWorld.world->getListener(), static_cast<WorldListener*>(host->saver.get()));

    // An edit made just before the stop, and a player that moved, reach the disk.
    Net::BlockUpdate edit;
    edit.position = BlockPos(7, 1, 7);
    // The block word is built from both position and type.
    edit.block = BlockData(edit.position, BlockType::Rock).word;
    host->applyBlockUpdate(edit);
    const std::uint32_t id = join();
    withWorld([&](World& world) {
        Player& p = playerIn(world, id);
        p.position.y += 3.0f;
        p.onSurface = false;
    });
    // The player was lifted and marked off the surface; waiting up to 10 seconds for the engine to
    // land it again means the position stored at shutdown is one the engine moved.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!withWorld([&](World& world) { return playerIn(world, id).onSurface; }) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Destroying the host stops it, and the stop writes the header and the player's object file
    // checked next.
    host.reset();
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(config.paths.worldData) / "header.dat"));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(config.paths.worldData) / "objects" / "1.dat"));

    // The stored world keeps its own shape; the [world] values only make new worlds.
    config.world.sizeXzBlocks = 32;
    // An unknown generator throws if consulted (see the test below), so a clean start here shows
    // the stored world was loaded, not generated.
    config.world.terrainGenerator = "no-such-generator";
    testing::internal::CaptureStdout();
    startHost();
    out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "creating new world")) << out;
    EXPECT_TRUE(contains(out, "world config: [4 x 2; 16 x 16]\n")) << out;
    withWorld([](World& world) {
        EXPECT_EQ(world.getBlock(BlockPos(7, 1, 7)).type(), BlockType::Rock);
        // The rock edit survived, while the stored player is not brought back as a world object.
        EXPECT_EQ(world.objectCount(), 0u);
    });
}

// A first save cut short leaves grid files but no header. The world generated
// in its place starts from an empty directory, so that its header vouches
// for its own files alone.
TEST_F(WorldHostTest, ANewWorldLeavesNothingOfAnUnfinishedOne) {
    namespace fs = std::filesystem;
    const fs::path data = config.paths.worldData;
    // Lists the file names in the grid directory so two generations can be compared as sets.
    const auto gridFiles = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data / "grid")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    testing::internal::CaptureStdout();
    startHost();
    host.reset();
    const std::set<std::string> generated = gridFiles();
    ASSERT_FALSE(generated.empty());
    ASSERT_EQ(generated.count("0_1_0.dat"), 0u); // the flat world's upper layer is empty

    // The header goes; a valid grid file (a rock in the empty layer) and a
    // garbage one stay behind.
    fs::remove(data / "header.dat");
    std::string rock(BlockRecord::size, '\0');
    // The rock at (-32, 20, -32) sits in the upper layer that the flat world leaves empty, so if
    // this stale file were kept the block would show up after the restart.
    BlockRecord::encode(rock.data(), BlockData(BlockPos(-32, 20, -32), BlockType::Rock).word, -32, 20, -32);
    TempDir::writeFile(data / "grid" / "0_1_0.dat", rock);
    // A file of 100 bytes that are not valid records; keeping it would leave an extra name in the
    // grid listing.
    TempDir::writeFile(data / "grid" / "1_1_1.dat", std::string(100, '\x7f'));

    // With no header this start generates a new world; the next one loads it, so the final check
    // reads what was saved to disk.
    startHost();
    host.reset();
    startHost();
    testing::internal::GetCapturedStdout();
    // The same names as the first generation: both leftover files were removed, not just
    // overwritten.
    EXPECT_EQ(gridFiles(), generated);
    withWorld([](World& world) { EXPECT_EQ(world.getBlock(BlockPos(-32, 20, -32)).type(), BlockType::Empty); });
}

TEST_F(WorldHostTest, UnknownTerrainGeneratorFailsTheStartWithoutAWorld) {
    config.world.terrainGenerator = "no-such-generator";
    buildHost();
    testing::internal::CaptureStdout();
    // The catalog's error reaches the caller unchanged.
    EXPECT_THROW(host->start(), TerrainGeneratorCatalogError);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(host->guardedWorld.world, nullptr);
    EXPECT_THROW(host->createWorldInfo(), std::runtime_error);
    host.reset(); // the destructor's stop finds no thread to join
}

// A second stop after the threads are joined must do nothing, and so must the destructor's third
// one.
TEST_F(WorldHostTest, StopMayRunRepeatedly) {
    startHost();
    host->stop();
    EXPECT_FALSE(host->engine->thread.joinable());
    EXPECT_FALSE(host->saver->thread.joinable());
    host->stop();
    host.reset();
}

TEST_F(WorldHostTest, WithoutAWorldEntryPointsRefuseOrDoNothing) {
    WorldHost& h = buildHost();
    try {
        h.createPlayerForSession(PlayerProfile{});
        ADD_FAILURE() << "player created without a world";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create playerSpawn: world is not opened");
    }
    // The failed creation used no id, so the first real player still gets 1.
    EXPECT_EQ(h.nextPlayerId.load(), 1u);
    EXPECT_TRUE(h.createPlayerList().empty());
    EXPECT_TRUE(h.takePlayerJoins().empty());

    // Returns the runtime_error message of a call, or "no error" when it returns normally.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { h.createWorldInfo(); }), "Cannot create worldInfo: world is not opened");
    EXPECT_EQ(message([&] { h.playerSnapshotCenter(1); }),
              "Cannot find snapshot center: world is not opened");
    EXPECT_EQ(message([&] { h.createInitialSnapshots(1); }),
              "Cannot create visible snapshot: world is not opened");

    EXPECT_TRUE(h.createObjectUpdates().empty());
    EXPECT_TRUE(h.gridItemPositionsOf({Net::BlockUpdate{}}).empty());
    // Without a world, these calls return quietly and queue nothing, as the empty results below
    // show.
    h.applyBlockUpdate(Net::BlockUpdate{BlockPos(0, 0, 0), BlockData(BlockType::Rock).word, true});
    h.applyInputCommand(Net::InputCommand{1, Net::MovementFlags::Forward, 0.0f, 0.0f});
    h.removePlayer(1);
    h.updateMaterialSimulation();
    EXPECT_TRUE(h.takeBlockUpdates().empty());
    EXPECT_TRUE(h.takePlayerLeaves().empty());
    EXPECT_TRUE(h.inputFlags.empty());
}

} // namespace
} // namespace Mossgrid::Test
