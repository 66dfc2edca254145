/*
 * Carries out the world node's actions on the shared world. Each `run` takes the world mutex,
 * fails with CommandShellError when no world is loaded, changes the world and then calls the
 * change callback while still holding the lock. WorldCmdObject owns the "clear" action and a
 * TerrainGeneratorsCmdObject child, which gets its own copy of the callback. The generators node
 * turns each catalog name into one action.
 */
#include "client/shell/WorldCmdObject.h"

#include "core/GuardedWorld.h"
#include "core/TerrainGeneratorCatalog.h"

#include <mutex>
#include <utility>

namespace Mossgrid {

namespace {

// Before a game is entered there is no world to act on.
World& loadedWorld(GuardedWorld& guardedWorld) {
    // The caller already holds the mutex, so the null check and the use that follows see the same
    // world.
    if (!guardedWorld.world) {
        throw CommandShellError("No world is loaded");
    }
    return *guardedWorld.world;
}

// An empty callback is allowed and is skipped, so a tree built without one still runs its actions.
void tell(const WorldChangedCallback& worldChanged) {
    if (worldChanged) {
        worldChanged();
    }
}

} // namespace

WorldCmdObject::WorldCmdObject(GuardedWorld& guardedWorld, const WorldCatalog& catalog,
                               const TerrainGeneratorCatalog& generators, WorldChangedCallback worldChanged)
    : CommandObject("world"), guardedWorld(guardedWorld), catalog(catalog), worldChanged(worldChanged) {
    addOption({"clear", CommandOption::Kind::Action});
    addChild(std::make_unique<TerrainGeneratorsCmdObject>(generators, guardedWorld, catalog,
                                                          std::move(worldChanged)));
}

void WorldCmdObject::get(const std::string& option, std::ostream& out) {
    out << "not implemented yet: " << option << '\n';
}

void WorldCmdObject::run(const std::string& option) {
    // The lock is taken before the world is looked up, so the check and the action fall under one
    // lock.
    std::lock_guard lock(guardedWorld.mutex);
    World& world = loadedWorld(guardedWorld);
    if (option == "clear") {
        world.clear();
        // Called only after a clear; an option this node does not know changes nothing and tells
        // no one.
        tell(worldChanged);
    }
}

TerrainGeneratorsCmdObject::TerrainGeneratorsCmdObject(const TerrainGeneratorCatalog& generators,
                                                       GuardedWorld& guardedWorld,
                                                       const WorldCatalog& catalog,
                                                       WorldChangedCallback worldChanged)
    : CommandObject("generators"), generators(generators), guardedWorld(guardedWorld), catalog(catalog),
      worldChanged(std::move(worldChanged)) {
    // The action list is fixed when the node is built; generators added to the catalog later get
    // no option.
    for (const std::string& generatorName : generators.names()) {
        addOption({generatorName, CommandOption::Kind::Action});
    }
}

void TerrainGeneratorsCmdObject::run(const std::string& option) {
    std::lock_guard lock(guardedWorld.mutex);
    World& world = loadedWorld(guardedWorld);
    AbsTerrainGenerator& generator = generators.get(option);
    const GridConfig& grid = world.getGridConfig();
    // gridWidth is passed for both horizontal extents, because the grid keeps a single width for x
    // and z.
    generator.run(&world, &catalog, grid.gridWidth, grid.gridHeight, grid.gridWidth);
    tell(worldChanged);
}

} // namespace Mossgrid
