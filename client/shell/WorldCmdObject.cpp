#include "client/shell/WorldCmdObject.h"

#include "core/GuardedWorld.h"
#include "core/TerrainGeneratorCatalog.h"

#include <mutex>

namespace Mossgrid {

namespace {

// Before a game is entered there is no world to act on.
World& loadedWorld(GuardedWorld& guardedWorld) {
    if (!guardedWorld.world) {
        throw CommandShellError("No world is loaded");
    }
    return *guardedWorld.world;
}

} // namespace

WorldCmdObject::WorldCmdObject(GuardedWorld& guardedWorld, const WorldCatalog& catalog,
                               const TerrainGeneratorCatalog& generators)
    : CommandObject("world"), guardedWorld(guardedWorld), catalog(catalog) {
    addOption({"clear", CommandOption::Kind::Action});
    addChild(std::make_unique<TerrainGeneratorsCmdObject>(generators, guardedWorld, catalog));
}

void WorldCmdObject::get(const std::string& option, std::ostream& out) {
    out << "not implemented yet: " << option << '\n';
}

void WorldCmdObject::run(const std::string& option) {
    std::lock_guard lock(guardedWorld.mutex);
    World& world = loadedWorld(guardedWorld);
    if (option == "clear") {
        world.clear();
    }
}

TerrainGeneratorsCmdObject::TerrainGeneratorsCmdObject(const TerrainGeneratorCatalog& generators,
                                                       GuardedWorld& guardedWorld,
                                                       const WorldCatalog& catalog)
    : CommandObject("generators"), generators(generators), guardedWorld(guardedWorld), catalog(catalog) {
    for (const std::string& generatorName : generators.names()) {
        addOption({generatorName, CommandOption::Kind::Action});
    }
}

void TerrainGeneratorsCmdObject::run(const std::string& option) {
    std::lock_guard lock(guardedWorld.mutex);
    World& world = loadedWorld(guardedWorld);
    AbsTerrainGenerator& generator = generators.get(option);
    const GridConfig& grid = world.getGridConfig();
    generator.run(&world, &catalog, grid.gridWidth, grid.gridHeight, grid.gridWidth);
}

} // namespace Mossgrid
