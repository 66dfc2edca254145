#include "server/host/WorldHost.h"

#include "core/GridConfig.h"
#include "core/Player.h"
#include "core/World.h"
#include "core/WorldLoader.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Mossgrid::Server {

namespace {

// The grid of a new world as [world] describes it.
GridConfig newWorldGridConfig(const ServerConfig::WorldSection& world) {
    return GridConfig(world.gridItemSizeXz, world.gridItemSizeY, world.sizeXzBlocks / world.gridItemSizeXz,
                      world.sizeYBlocks / world.gridItemSizeY);
}

[[noreturn]] void refuseWorldSection(const std::string& reason) {
    throw std::runtime_error("Invalid [world] configuration: " + reason);
}

// A [world] section that cannot make a world, or whose grid items could not be
// sent, stops the server before a new world is generated. A stored world keeps
// its own shape, so the section is not checked over one.
void checkWorldSection(const ServerConfig::WorldSection& w) {
    if (w.gridItemSizeXz < 1) {
        refuseWorldSection("grid_item_size_xz must be at least 1, not " + std::to_string(w.gridItemSizeXz));
    }
    if (w.gridItemSizeY < 1) {
        refuseWorldSection("grid_item_size_y must be at least 1, not " + std::to_string(w.gridItemSizeY));
    }
    if (w.sizeXzBlocks < w.gridItemSizeXz) {
        refuseWorldSection("size_xz_blocks (" + std::to_string(w.sizeXzBlocks) +
                           ") must hold at least one grid item of " + std::to_string(w.gridItemSizeXz) +
                           " blocks");
    }
    if (w.sizeYBlocks < w.gridItemSizeY) {
        refuseWorldSection("size_y_blocks (" + std::to_string(w.sizeYBlocks) +
                           ") must hold at least one grid item of " + std::to_string(w.gridItemSizeY) +
                           " blocks");
    }
    // A snapshot carries 16 bytes of coordinates and count, then 8 per block.
    const std::int64_t volume = std::int64_t{w.gridItemSizeXz} * w.gridItemSizeXz * w.gridItemSizeY;
    if (16 + 8 * volume > std::int64_t{Net::MaxPayloadSize}) {
        refuseWorldSection("a grid item of " + std::to_string(w.gridItemSizeXz) + " x " +
                           std::to_string(w.gridItemSizeY) + " x " + std::to_string(w.gridItemSizeXz) +
                           " blocks is too large to be sent");
    }
    try {
        const GridConfig grid = newWorldGridConfig(w);
        if (w.bottomY % grid.itemHeight != 0) {
            refuseWorldSection("bottom_y (" + std::to_string(w.bottomY) +
                               ") must be a multiple of grid_item_size_y");
        }
        if (std::int64_t{w.bottomY} + grid.worldHeight() > std::numeric_limits<std::int32_t>::max()) {
            refuseWorldSection("the world's top does not fit in 32 bits");
        }
    } catch (const std::invalid_argument& e) {
        refuseWorldSection(e.what());
    }
}

} // namespace

WorldHost::WorldHost(ServerConfig c)
    : config(std::move(c)), lastSurvivalUpdate(std::chrono::steady_clock::now()),
      weatherRandom(static_cast<std::uint64_t>(std::max(0, config.weather.randomSeed))) {
    logger = std::make_unique<Vennick::Logger>(config.paths.logFile, 3);

    settings = Settings::create();
    settings->setString("creativeMode", config.settings.creativeMode ? "on" : "off");
    settings->setString("collisions", config.settings.collisions ? "on" : "off");

    catalog = std::make_unique<WorldCatalog>();
    terrainGenerators = TerrainGeneratorCatalog::create();

    loadPlayerStates();

    saver = std::make_unique<WorldSaver>(logger.get(), config.paths.worldData, &guardedWorld);
    engine = std::make_unique<WorldEngine>(logger.get(), &guardedWorld, settings.get());
    engine->listener = saver.get();

    loadTimeState();
    timeSaveCountdown = std::max(1, config.time.saveIntervalSeconds);

    loadWeatherState();
    if (windSecondsRemaining <= 0.0) {
        chooseWind();
    }
    cloudCheckCountdown = 0.0;
    weatherSaveCountdown = std::max(1, config.weather.saveIntervalSeconds);
}

WorldHost::~WorldHost() {
    try {
        stop();
    } catch (const std::exception& e) {
        logLine(1, std::string("stop failed while shutting down: ") + e.what());
    }
}

void WorldHost::openWorld() {
    std::unique_ptr<World> world = WorldLoader(config.paths.worldData, catalog.get()).loadWorld();
    if (world) {
        world->setListener(saver.get());
    } else {
        checkWorldSection(config.world);
        const GridConfig grid = newWorldGridConfig(config.world);
        // A first save cut short leaves files that the new world might not
        // overwrite, and its header would vouch for them.
        saver->removeUnfinishedWorld();
        std::cout << "creating new world, grid volume="
                  << std::int64_t{grid.gridWidth} * grid.gridWidth * grid.gridHeight << "\n"
                  << std::flush;
        world = std::make_unique<World>(grid, config.world.bottomY);
        world->setListener(saver.get());
        AbsTerrainGenerator& generator = terrainGenerators->get(config.world.terrainGenerator);
        generator.run(world.get(), catalog.get(), grid.gridWidth, grid.gridHeight, grid.gridWidth);
        // Until all of it is on disk, the directory must not look like a world.
        saver->holdHeaderUntilMarkedWritten();
    }

    // Players of earlier runs come back only when their sessions join again.
    std::vector<DynamicObject*> objects;
    world->forEachObject([&objects](DynamicObject* object) { objects.push_back(object); });
    for (DynamicObject* object : objects) {
        world->removeObject(object);
        delete object;
    }

    materialSimulation.reset();

    std::cout << "world config: " << world->getGridConfig() << "\n" << std::flush;

    std::unique_ptr<World> previous = guardedWorld.swapWorld(std::move(world));
    previous.reset();

    loadPlantStates();
}

void WorldHost::start() {
    openWorld();
    engine->start();
    saver->start();
    lastSurvivalUpdate = std::chrono::steady_clock::now();
}

UnsavedReport WorldHost::stop() {
    saveActivePlayerStates();
    savePlayerStates();
    savePlantStates();
    if (config.time.persist) {
        saveTimeState();
    }
    if (config.weather.persist) {
        saveWeatherState();
    }

    // Both flags first, so the two threads wind down together.
    if (saver) {
        saver->stopRequested = true;
    }
    if (engine) {
        engine->stopRequested = true;
    }
    if (saver) {
        saver->join();
    }
    if (engine) {
        engine->join();
    }
    // What was changed after the saver's last write step reaches the disk too.
    UnsavedReport report;
    if (saver) {
        const WorldSaver::Unwritten unwritten = saver->flush();
        report.gridItems = unwritten.gridItems;
        report.objects = unwritten.objects;
        report.worldHeader = unwritten.header;
    }
    stateWriter.waitIdle();
    report.stateFiles = stateWriter.failedFiles();
    return report;
}

double WorldHost::tickSeconds() const {
    const std::int32_t rate = config.network.objectUpdateRateHz;
    return 1.0 / (rate <= 0 ? 1 : rate);
}

Player* WorldHost::findPlayer(World& world, std::uint32_t playerId) {
    return dynamic_cast<Player*>(world.lastObjectWithId(playerId));
}

void WorldHost::logLine(std::int32_t level, const std::string& text) {
    if (logger) {
        logger->log(level, "WorldHost", [&text](std::ostream& out) { out << text; });
    }
}

} // namespace Mossgrid::Server
