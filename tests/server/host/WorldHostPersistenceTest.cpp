/*
 * Tests how WorldHost stores and restores per-uuid player state (position, water and health) in
 * player-state.toml and the plant index in plant-state.toml. Leaves, autosaves and stop hand their
 * writes to stateWriter, which runs them in the background. For that reason the tests call
 * settleStateFiles or waitIdle before reading a file. The tests cover restart round trips, the
 * 30-second autosave, and broken files moved to .bad. They also cover positions and plant entries
 * dropped on load, a uuid that is not UTF-8, and fallback session identities, which are never
 * stored.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace Mossgrid::Test {
namespace {

namespace fs = std::filesystem;

class WorldHostPersistenceTest : public WorldHostFixture {
protected:
    fs::path playerFile() const { return fs::path(config.paths.worldData) / "player-state.toml"; }
    fs::path plantFile() const { return fs::path(config.paths.worldData) / "plant-state.toml"; }

    // A crop over soil at (x, 2, z), placed as a client would place the crop.
    void plantCrop(std::int32_t x, std::int32_t z) {
        withWorld([&](World& world) { world.setBlock(BlockData(BlockPos(x, 1, z), BlockType::Soil)); });
        // The crop goes through applyBlockUpdate so that the plant index records it. The soil is
        // written straight into the world, which the index does not track.
        host->applyBlockUpdate(Net::BlockUpdate{BlockPos(x, 2, z), Packed::make(BlockType::Crop, 1), false});
    }

    std::vector<BlockPos> indexed() {
        return withWorld([&](World&) { return host->plantIndex.plantPositions(); });
    }
};

TEST_F(WorldHostPersistenceTest, ReturningPlayerGetsItsPlaceAndPack) {
    config.survival.enabled = true;
    startHost();
    haltEngine();
    const std::uint32_t id = join("uuid-a");
    withWorld([&](World& world) {
        Player& p = playerIn(world, id);
        p.position = {3.0f, 7.5f, -4.25f};
        p.hydration.waterMl = 640.0;
        p.hydration.health = 55.0;
    });
    host->removePlayer(id);
    settleStateFiles();
    // Numbers are written in their shortest form, for example 3 rather than 3.0.
    EXPECT_TRUE(contains(TempDir::readFile(playerFile()), "uuid = \"uuid-a\"\nx = 3\ny = 7.5\nz = -4.25\n"
                                                          "health = 55\nwater_ml = 640\n"));

    // A restart reads the file; the stored pack comes back with survival's current switch.
    config.survival.enabled = false;
    startHost();
    haltEngine();
    const std::uint32_t again = join("uuid-a");
    withWorld([&](World& world) {
        const Player& p = playerIn(world, again);
        EXPECT_EQ(p.position, (Gl::Point{3.0f, 7.5f, -4.25f}));
        EXPECT_EQ(p.hydration.waterMl, 640.0);
        EXPECT_EQ(p.hydration.health, 55.0);
        // The stored water and health come back, but the enabled flag follows the current survival
        // setting and not the stored one.
        EXPECT_FALSE(p.hydration.enabled);
    });
    // The new host hands out id 1 again, and the log shows the restored position.
    EXPECT_TRUE(contains(logText(), "restore player id=1 at [3, 7.5, -4.25]")) << logText();

    // A stored place outside the world gives a fresh spawn but keeps the pack.
    withWorld([&](World& world) { playerIn(world, again).position = {3.0f, 30.0f, 0.0f}; });
    host->removePlayer(again);
    const std::uint32_t third = join("uuid-a");
    withWorld([&](World& world) {
        const Player& p = playerIn(world, third);
        // A stored y of 30 is outside the world, so the player gets a new spawn position while
        // keeping the stored water amount.
        EXPECT_EQ(p.position, (Gl::Point{-12.0f, 5.5f, -24.0f}));
        EXPECT_EQ(p.hydration.waterMl, 640.0);
    });
}

TEST_F(WorldHostPersistenceTest, ALeaveDoesNotWaitForTheDisk) {
    startHost();
    haltEngine();
    const std::uint32_t id = join("uuid-a");
    withWorld([&](World& world) { playerIn(world, id).position = {3.0f, 7.5f, -4.25f}; });
    // The writer is held up by a job of its own (a slow disk, say).
    std::promise<void> release;
    std::atomic<bool> holding{false};
    // This job blocks the writer until the promise is fulfilled, and it sets holding once it has
    // started.
    host->stateWriter.submit(dir / "slow", [&holding, released = release.get_future().share()] {
        holding = true;
        released.wait();
        return true;
    });
    // The test waits until the writer is really inside the blocking job, so the leave's save is
    // sure to be queued behind it.
    while (!holding) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    host->removePlayer(id);
    // removePlayer has returned, yet the file does not exist, so the save was queued and not
    // awaited.
    EXPECT_FALSE(fs::exists(playerFile()));
    release.set_value();
    host->stateWriter.waitIdle();
    EXPECT_TRUE(contains(TempDir::readFile(playerFile()), "uuid = \"uuid-a\"\nx = 3\ny = 7.5\nz = -4.25\n"));
}

TEST_F(WorldHostPersistenceTest, AutosaveComesEveryThirtySecondsOfTicks) {
    struct Case {
        std::int32_t rate;
        int ticks;
    };
    // At 20 Hz, 600 ticks make 30 seconds. A rate of 0 counts each tick as one second, so 30 ticks
    // also make 30 seconds.
    for (const Case c : {Case{20, 600}, Case{0, 30}}) {
        SCOPED_TRACE(c.rate);
        config.network.objectUpdateRateHz = c.rate;
        fs::remove_all(config.paths.worldData);
        startHost();
        haltEngine();
        const std::uint32_t id = join("uuid-tick");
        plantCrop(-20, -24);
        // Starting at 1 stops the loop one tick short of 30 seconds, so the single call below is
        // the one that crosses it.
        for (int i = 1; i < c.ticks; ++i) {
            host->updatePersistence();
        }
        settleStateFiles();
        EXPECT_FALSE(fs::exists(playerFile()));
        EXPECT_FALSE(fs::exists(plantFile()));

        // The water value is changed just before the saving tick, which shows the autosave reads
        // the current state.
        withWorld([&](World& world) { playerIn(world, id).hydration.waterMl = 1234.5; });
        host->updatePersistence();
        settleStateFiles();
        EXPECT_TRUE(contains(TempDir::readFile(playerFile()), "uuid = \"uuid-tick\"\n"));
        EXPECT_TRUE(contains(TempDir::readFile(playerFile()), "water_ml = 1234.5\n"));
        EXPECT_EQ(TempDir::readFile(plantFile()), "[[plant]]\nx = -20\ny = 2\nz = -24\n\n");
        EXPECT_EQ(host->playerStateSaveCountdown, 30.0);
        EXPECT_EQ(host->plantStateSaveCountdown, 30.0);
        // The host is destroyed before the next case deletes the data directory, so its stop save
        // finishes first.
        host.reset();
    }
}

TEST_F(WorldHostPersistenceTest, PlantIndexSurvivesARestartKeepingOnlyPlants) {
    startHost();
    haltEngine();
    plantCrop(-20, -24);
    plantCrop(-19, -24);
    plantCrop(5, 5);
    EXPECT_EQ(indexed().size(), 3u);
    host->stop();

    // Listed twice, emptied since, and outside the world.
    TempDir::writeFile(plantFile(),
                       TempDir::readFile(plantFile()) +
                           "[[plant]]\nx = -20\ny = 2\nz = -24\n\n[[plant]]\nx = 40\ny = 2\nz = 0\n\n");
    startHost();
    haltEngine();
    EXPECT_EQ(indexed().size(), 3u);
    // This removal goes through the host, so the index drops (5, 2, 5) right away.
    host->applyBlockUpdate(Net::BlockUpdate{BlockPos(5, 2, 5), Packed::make(BlockType::Empty), false});
    host->stop();
    // This crop is emptied straight in the world after stop, so the index still lists it. flush
    // then writes the world so the next start sees the block as empty.
    withWorld([](World& world) { world.setBlock(BlockData(BlockPos(-19, 2, -24), BlockType::Empty)); });
    host->saver->flush();

    startHost();
    // On load, only listed positions that still hold a plant are kept, so (-19, 2, -24) is
    // filtered out.
    EXPECT_EQ(indexed(), (std::vector<BlockPos>{{-20, 2, -24}}));
    host->stop();
    EXPECT_EQ(TempDir::readFile(plantFile()), "[[plant]]\nx = -20\ny = 2\nz = -24\n\n");
}

TEST_F(WorldHostPersistenceTest, BrokenFilesAreReportedAndKeptAside) {
    fs::create_directories(config.paths.worldData);
    // The player file has a broken table header, and the plant file has a key with no value.
    TempDir::writeFile(playerFile(), "[[player]\nuuid = \"x\"\n");
    TempDir::writeFile(plantFile(), "[[plant]]\nx = \n");
    startHost();
    haltEngine();
    const std::string log = logText();
    EXPECT_TRUE(contains(log, " PlayerState ")) << log;
    EXPECT_TRUE(contains(log, "cannot load persisted player state: ")) << log;
    EXPECT_TRUE(contains(log, " PlantState ")) << log;
    EXPECT_TRUE(contains(log, "cannot load persisted plant index: ")) << log;
    // The .bad copies keep the original bytes unchanged.
    EXPECT_EQ(TempDir::readFile(playerFile().string() + ".bad"), "[[player]\nuuid = \"x\"\n");
    EXPECT_EQ(TempDir::readFile(plantFile().string() + ".bad"), "[[plant]]\nx = \n");
    EXPECT_TRUE(indexed().empty());

    // Nothing loaded, so stop writes both files empty in place of the broken ones.
    host->stop();
    EXPECT_EQ(TempDir::readFile(playerFile()), "");
    EXPECT_EQ(TempDir::readFile(plantFile()), "");
}

// A host that was built but never started has no world. Its stop must leave the stored plant index
// as it was, not replace it with an empty one.
TEST_F(WorldHostPersistenceTest, HostThatNeverOpenedItsWorldKeepsThePlantFile) {
    fs::create_directories(config.paths.worldData);
    const std::string stored = "[[plant]]\nx = 1\ny = 2\nz = 3\n\n";
    TempDir::writeFile(plantFile(), stored);
    buildHost();
    host->stop();
    EXPECT_EQ(TempDir::readFile(plantFile()), stored);
}

TEST_F(WorldHostPersistenceTest, UuidThatIsNotUtf8IsNotPersisted) {
    startHost();
    haltEngine();
    // This uuid is not valid UTF-8, so its state must not reach the file.
    const std::uint32_t bad = join("cut-\xE2\x82");
    const std::uint32_t good = join("fine");
    host->removePlayer(bad);
    host->removePlayer(good);
    host->stop();
    const std::string text = TempDir::readFile(playerFile());
    EXPECT_TRUE(contains(text, "uuid = \"fine\"")) << text;
    EXPECT_FALSE(contains(text, "cut-")) << text;

    const std::string log = logText();
    const std::string line = "player state not persisted: uuid is not valid UTF-8";
    ASSERT_TRUE(contains(log, line)) << log;
    // find and rfind agree only when the message appears exactly once, even though both
    // removePlayer and stop save.
    EXPECT_EQ(log.find(line), log.rfind(line)); // reported once over several saves

    startHost(); // the file stays readable for everyone
    EXPECT_FALSE(contains(logText(), "cannot load persisted player state")) << logText();
    // Only the valid player's state was stored and read back.
    EXPECT_EQ(host->playerStates.size(), 1u);
}

TEST_F(WorldHostPersistenceTest, FallbackIdentitiesAreNeitherStoredNorClaimable) {
    startHost();
    haltEngine();
    // No uuid of its own: the player gets the fallback for this session only.
    const std::uint32_t anonymous = join("");
    EXPECT_EQ(host->createPlayerList().front().profile.uuid, "session-" + std::to_string(anonymous));
    withWorld([&](World& world) { playerIn(world, anonymous).position = {3.0f, 7.5f, -4.25f}; });
    host->removePlayer(anonymous);
    // This uuid also falls back to a session identity, and that identity differs from the first
    // one.
    const std::uint32_t alsoAnonymous = join("\x01 ");
    host->stop();
    // States under fallback identities are never recorded, so stop writes an empty player file.
    EXPECT_TRUE(host->playerStates.empty());
    EXPECT_EQ(TempDir::readFile(playerFile()), "");

    // Whoever sends the fallback as their uuid is a player like any other.
    startHost();
    haltEngine();
    // The text of the earlier fallback sent as a real uuid matches no stored state, so nothing is
    // restored and the player does not appear at the old position.
    const std::uint32_t claimer = join("session-" + std::to_string(anonymous));
    EXPECT_NE(alsoAnonymous, anonymous);
    withWorld([&](World& world) {
        EXPECT_NE(playerIn(world, claimer).position, (Gl::Point{3.0f, 7.5f, -4.25f}));
    });
    EXPECT_FALSE(contains(logText(), "restore player")) << logText();
}

} // namespace
} // namespace Mossgrid::Test
