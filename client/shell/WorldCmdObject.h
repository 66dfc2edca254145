#pragma once

#include "client/shell/CommandObject.h"

namespace Mossgrid {

struct GuardedWorld;
class WorldCatalog;
class TerrainGeneratorCatalog;

// "world": the action "clear" and the node "generators". Its actions hold
// the world mutex throughout; without a world they raise CommandShellError.
class WorldCmdObject : public CommandObject {
public:
    WorldCmdObject(GuardedWorld& guardedWorld, const WorldCatalog& catalog,
                   const TerrainGeneratorCatalog& generators);

    void get(const std::string& option, std::ostream& out) override;
    void run(const std::string& option) override;

    GuardedWorld& guardedWorld;
    const WorldCatalog& catalog;
};

// "world.generators": one action per terrain generator, which writes its
// terrain over the whole world as it stands (nothing is cleared first).
class TerrainGeneratorsCmdObject : public CommandObject {
public:
    TerrainGeneratorsCmdObject(const TerrainGeneratorCatalog& generators, GuardedWorld& guardedWorld,
                               const WorldCatalog& catalog);

    void run(const std::string& option) override;

    const TerrainGeneratorCatalog& generators;
    GuardedWorld& guardedWorld;
    const WorldCatalog& catalog;
};

} // namespace Mossgrid
