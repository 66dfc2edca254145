#pragma once

#include "core/BlockData.h"
#include "core/GridItem.h"
#include "core/GuardedWorld.h"
#include "core/HydrationState.h"
#include "core/IntPos.h"
#include "core/MaterialSimulation.h"
#include "core/PlayerProfile.h"
#include "core/Settings.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/WorldCatalog.h"
#include "core/WorldEngine.h"
#include "core/WorldSaver.h"
#include "net/Messages.h"
#include "server/config/ServerConfig.h"
#include "server/host/UnsavedReport.h"
#include "server/simulation/ActiveRegionTracker.h"
#include "server/simulation/HydrationRefill.h"
#include "server/simulation/PlantIndex.h"
#include "server/simulation/RainCloud.h"
#include "server/simulation/RainDeposition.h"
#include "server/simulation/SurvivalUpdater.h"
#include "server/simulation/WaterCycle.h"
#include "server/state/PlantStateStore.h"
#include "server/state/PlayerStateStore.h"
#include "server/state/StateFileWriter.h"
#include "util/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Mossgrid {
class Player;
class World;
} // namespace Mossgrid

namespace Mossgrid::Server {

// Result records of entry points whose owners define them with their rules.
struct AdminCommandResult;
struct RefillOutcome;

// Grid-item coordinates as the sessions keep them: ordered by x, then y,
// then z (unlike GridItemPos, which orders by y first).
struct GridItemTriple {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend auto operator<=>(const GridItemTriple&, const GridItemTriple&) = default;
};

using GridItemTripleSet = std::set<GridItemTriple>;

// The look direction of a player's last input, in degrees.
struct PlayerLook {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// The dedicated server's owner of the authoritative world and of everything
// the server keeps about it. All operations run on the server's main thread;
// the world engine and world saver threads share the world through
// `guardedWorld`.
//
// Lock order: the world mutex first; inside it at most one of survivalMutex,
// registryMutex and playerStateMutex at a time. blockUpdateMutex, chatMutex
// and the material simulation's mutex are leaves.
class WorldHost {
public:
    // Loads the player, time and weather state; opens no world, starts no thread.
    explicit WorldHost(ServerConfig config);
    // stop, then everything is freed, the world included.
    ~WorldHost();

    WorldHost(const WorldHost&) = delete;
    WorldHost& operator=(const WorldHost&) = delete;
    WorldHost(WorldHost&&) = delete;
    WorldHost& operator=(WorldHost&&) = delete;

    // Opens or creates the world, then starts the engine and saver threads.
    // Creating one refuses a [world] section that cannot make a world
    // (std::runtime_error) before anything of it is generated.
    void start();
    // Saves the state files, stops and joins both threads and writes what the
    // saver still holds; returns what could not be written. Safe to call any
    // number of times.
    UnsavedReport stop();

    // --- players, inputs and the registry (WorldHostPlayers.cpp)
    // Throws std::runtime_error without a world.
    Net::PlayerSpawn createPlayerForSession(PlayerProfile profile);
    void removePlayer(std::uint32_t playerId);
    void applyInputCommand(const Net::InputCommand& input);
    std::vector<Net::PlayerJoined> createPlayerList();
    std::vector<Net::PlayerJoined> takePlayerJoins();
    std::vector<std::uint32_t> takePlayerLeaves();

    // --- block updates (WorldHostBlocks.cpp)
    void applyBlockUpdate(const Net::BlockUpdate& update);
    // Tells the water cycle, then queues the block for the next broadcast.
    void queueBlockUpdate(BlockData block);
    // One update per position, the last queued winning, ordered by x, y, z.
    std::vector<Net::BlockUpdate> takeBlockUpdates();
    std::vector<GridItemTriple> gridItemPositionsOf(const std::vector<Net::BlockUpdate>& updates);

    // --- world description, snapshots and object updates (WorldHostSnapshots.cpp)
    Net::WorldInfo createWorldInfo();
    GridItemTriple playerSnapshotCenter(std::uint32_t playerId);
    std::vector<Net::GridItemSnapshot> createVisibleSnapshots(std::uint32_t playerId,
                                                              const GridItemTripleSet& sent, bool initial);
    std::vector<Net::GridItemSnapshot> createInitialSnapshots(std::uint32_t playerId);
    // The positions createInitialSnapshots would send, in its order, with its
    // console line; the snapshots themselves are made later, a few at a time,
    // by createGridItemSnapshots.
    std::vector<GridItemTriple> createInitialSnapshotPositions(std::uint32_t playerId);
    // The snapshots of the grid items at these positions as they are now;
    // positions without a grid item are left out.
    std::vector<Net::GridItemSnapshot>
    createGridItemSnapshots(std::vector<GridItemTriple>::const_iterator first,
                            std::vector<GridItemTriple>::const_iterator last);
    std::vector<Net::ObjectUpdate> createObjectUpdates();
    // The positions createVisibleSnapshots (not initial) would send, in its order.
    std::vector<GridItemTriple> unsentPositionsInView(std::uint32_t playerId, const GridItemTripleSet& sent);
    // What createGridItemSnapshots would copy, handed to `visit` in its order
    // while the world mutex is held, so that the caller can encode a grid
    // item or reuse its encoding without a copy. Throws as it does.
    using GridItemVisitor = std::function<void(const GridItemTriple&, const GridItem&)>;
    void visitGridItems(std::vector<GridItemTriple>::const_iterator first,
                        std::vector<GridItemTriple>::const_iterator last, const GridItemVisitor& visit);

    // --- entry points of the environment, chat, commands and survival
    Net::WeatherUpdate createWeatherUpdate() const;
    Net::TimeUpdate createTimeUpdate() const;
    Net::SurvivalStatus createSurvivalStatus(std::uint32_t playerId);
    // Defined with their result records.
    RefillOutcome refillPlayer(std::uint32_t playerId);
    AdminCommandResult executeCommand(std::uint32_t playerId, const std::string& text);
    void addChatMessage(std::uint32_t playerId, const std::string& text);
    std::vector<Net::ChatMessage> takeChatMessages();

    // --- tick steps, called in this order by the network server
    void updateActiveRegions();
    void updateTime();
    void updatePlayerSurvival();
    void updatePersistence();
    void updateWeather();
    void updateMaterialSimulation();
    void updatePlants();

    // Seconds per tick: 1 / network.objectUpdateRateHz, a rate of 0 or less counting as 1.
    double tickSeconds() const;

    // The [water_cycle] values the water cycle uses.
    WaterCycleConfig waterCycleConfig() const;

    // The last object of the world with that id, when it is a player; null otherwise.
    static Player* findPlayer(World& world, std::uint32_t playerId);

    // --- weather: wind and clouds (WorldHostWeather.cpp); main thread only.
    // A new strength target with its transition and hold time.
    void chooseCloudStrengthTarget(RainCloud& cloud);
    // Wind countdown, drift, strength, rain and the removal of faded clouds.
    void updateRainClouds(World& world, double dt);
    // Condenses one natural cloud from the region's vapour; false when the
    // vapour does not suffice or the cloud list is full.
    bool spawnRainCloud(World& world, ActiveRegionPos region);
    // Dissolves clouds far from every cluster and condenses new ones.
    void updateNaturalClouds(World& world, const std::vector<Gl::Point>& clusters);
    std::vector<Gl::Point> clusterActiveRegionCenters(const std::vector<Gl::Point>& points) const;
    double cloudRainIntensity(const RainCloud& cloud) const;
    // Strength of the clouds over the region's centre, 0 to 1.
    double rainCoverage(ActiveRegionPos region) const;
    // Sum of the clouds' water (wrapping).
    std::uint64_t totalCloudWater() const;
    // Gives a natural cloud's water back to the vapour of the region below it.
    void returnCloudWater(const RainCloud& cloud);
    // Whether one more cloud fits in a weather update; every path that adds
    // a cloud checks it.
    bool hasRoomForCloud() const;

    // Members, in this order (construction initialises them so, destruction
    // runs backwards). Shared by the world host's sources; the server's
    // front end uses the operations above only.
    ServerConfig config;
    std::unique_ptr<Vennick::Logger> logger;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<WorldCatalog> catalog;
    std::unique_ptr<TerrainGeneratorCatalog> terrainGenerators;
    GuardedWorld guardedWorld;
    std::unique_ptr<WorldEngine> engine;
    std::unique_ptr<WorldSaver> saver;
    ActiveRegionTracker activeRegions{config.activity};
    PlantIndex plantIndex;
    PlantStateStore plantStateStore{config.paths.worldData};
    HydrationRefill hydrationRefill{config.survival};
    SurvivalUpdater survivalUpdater{config.survival};
    std::chrono::steady_clock::time_point lastSurvivalUpdate;
    std::atomic<std::uint32_t> nextPlayerId{1};
    std::mutex blockUpdateMutex;
    std::vector<Net::BlockUpdate> pendingBlockUpdates;
    MaterialSimulation materialSimulation;
    WaterCycle waterCycle{config.activity.regionSizeBlocks};
    RainDeposition rainDeposition{static_cast<std::uint64_t>(std::max(0, config.weather.randomSeed))};
    std::mt19937_64 weatherRandom;
    std::vector<RainCloud> clouds; // in creation order
    std::uint64_t nextCloudId = 1;
    double windDirection = 0.0;
    double windSpeed = 0.0;
    double windSecondsRemaining = 0.0;
    double cloudCheckCountdown = 0.0;
    double weatherSaveCountdown = 0.0;
    std::uint64_t condensationCursor = 0;
    double absoluteDays = 0.0;
    double timeSaveCountdown = 0.0;
    std::mutex survivalMutex; // guards inputFlags, lookAngles and the survival step
    std::map<std::uint32_t, std::uint32_t> inputFlags;
    std::map<std::uint32_t, PlayerLook> lookAngles;
    std::mutex registryMutex; // guards playerProfiles, sessionOnlyPlayers, pendingJoins, pendingLeaves
    std::map<std::uint32_t, PlayerProfile> playerProfiles;
    // Players that came without a uuid of their own: their fallback identity
    // is neither restored from nor written to the player states.
    std::set<std::uint32_t> sessionOnlyPlayers;
    std::mutex playerStateMutex; // guards playerStates
    // Its save runs on the state-file writer only.
    PlayerStateStore playerStateStore{config.paths.worldData, config.survival};
    PlayerStateMap playerStates;
    double playerStateSaveCountdown = 30.0;
    double plantStateSaveCountdown = 30.0;
    std::vector<Net::PlayerJoined> pendingJoins;
    std::vector<std::uint32_t> pendingLeaves;
    std::atomic<std::uint64_t> chatSequence{1};
    std::mutex chatMutex; // guards pendingChat
    std::vector<Net::ChatMessage> pendingChat;
    // Writes the state files off the main thread. Last, so that it is gone
    // (its queue written) before the data its jobs read.
    StateFileWriter stateWriter;

private:
    // One administrator command of one caller (WorldHostCommands.cpp).
    struct CommandRunner;

    // Loads the stored world or creates and generates a new one, drops its
    // objects and installs it.
    void openWorld();

    // Writes one line at `level` under the tag "WorldHost".
    void logLine(std::int32_t level, const std::string& text);

    // The player whose view a snapshot serves; throws when it is gone.
    static const Player& viewerOf(World& world, std::uint32_t playerId);
    // "initial snapshot for player id=..." on standard output and in the log.
    void printInitialSnapshotLine(std::uint32_t playerId, const GridItemTriple& centre, std::size_t gridItems,
                                  std::int64_t blocks);

    // The spawn point of a new player: lays the platform and returns the position.
    Gl::Point prepareSpawn(World& world, std::uint32_t playerId);

    // --- hooks into the simulations; each body lives with its simulation's
    // WorldHost<Topic>.cpp.

    // State files (constructor, openWorld, stop).
    void loadPlayerStates();
    void savePlayerStates();
    void saveActivePlayerStates();
    void loadPlantStates();
    void savePlantStates();
    void loadTimeState();
    void saveTimeState();
    void loadWeatherState();
    void saveWeatherState();
    void chooseWind();
    // Wakes the material simulation around a block changed by the rain or the
    // water cycle and queues it for broadcast.
    void onWeatherBlockChanged(const BlockData& block);

    // A join: the stored state of `uuid`, if any. When an entry exists it sets
    // `hydration` from it (enabled flag from the configuration); it returns
    // true and sets `position` when the stored position keeps the player's
    // box inside the world. Called with the world mutex held.
    bool restorePlayerState(const World& world, const Player& player, const std::string& uuid,
                            Gl::Point& position, HydrationState& hydration);
    // A leave: stores the position and hydration under `uuid` (player-state mutex).
    void rememberPlayerState(const std::string& uuid, const Gl::Point& position,
                             const HydrationState& hydration);

    // Block updates: the plant placement test, the plant index and the water cycle.
    bool canPlantStandAt(const World& world, const BlockPos& position, BlockType type) const;
    void onPlantBlockChanged(const BlockData& block);
    void notifyWaterCycle(const BlockData& block);
    // Moisture dried out of a block by the material simulation.
    void onMaterialEvaporation(const BlockPos& position, std::int32_t amount);
};

} // namespace Mossgrid::Server
