// What each stop of the world host writes: the server stops it from its
// signal handler, after its event loop and in the destructor, and each of
// those runs must save the state as it is then.

#include "server/host/WorldHost.h"

#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

namespace fs = std::filesystem;

const char* const StateFiles[] = {"player-state.toml", "plant-state.toml", "weather-state.toml",
                                  "world-time.toml"};

class WorldHostStopTest : public WorldHostFixture {
protected:
    fs::path stateFile(const std::string& name) const { return fs::path(config.paths.worldData) / name; }

    // The state files that exist now, by name.
    std::vector<std::string> stateFilesPresent() const {
        std::vector<std::string> present;
        for (const char* name : StateFiles) {
            if (fs::exists(stateFile(name))) {
                present.push_back(name);
            }
        }
        return present;
    }

    void removeStateFiles() {
        for (const char* name : StateFiles) {
            fs::remove(stateFile(name));
        }
    }
};

TEST_F(WorldHostStopTest, EveryStopWritesTheStateFilesAgain) {
    startHost();
    const std::uint32_t id = join("uuid-stop");
    host->stop();
    EXPECT_EQ(stateFilesPresent().size(), 4u);

    // The second run finds the threads joined and still saves what changed.
    removeStateFiles();
    withWorld([&](World& world) { playerIn(world, id).hydration.waterMl = 321.5; });
    host->stop();
    EXPECT_EQ(stateFilesPresent().size(), 4u);
    EXPECT_TRUE(contains(TempDir::readFile(stateFile("player-state.toml")), "water_ml = 321.5\n"));

    // And so does the destructor's.
    removeStateFiles();
    host.reset();
    EXPECT_EQ(stateFilesPresent().size(), 4u);
}

TEST_F(WorldHostStopTest, WithoutPersistenceStopWritesOnlyThePlayerAndPlantFiles) {
    config.time.persist = false;
    config.weather.persist = false;
    startHost();
    join("uuid-stop");
    host.reset();
    EXPECT_EQ(stateFilesPresent(), (std::vector<std::string>{"player-state.toml", "plant-state.toml"}));
}

} // namespace
} // namespace Mossgrid::Test
