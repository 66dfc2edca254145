#pragma once

#include "client/shell/CommandObject.h"

#include <functional>

namespace Mossgrid {

struct GuardedWorld;
class WorldCatalog;
class TerrainGeneratorCatalog;

// Called once an action has changed the world's blocks in place, still
// under the world mutex: what was derived from them (the meshes) is stale.
// May be empty.
using WorldChangedCallback = std::function<void()>;

// "world": the action "clear" and the node "generators". Its actions hold
// the world mutex throughout; without a world they raise CommandShellError.
class WorldCmdObject : public CommandObject {
public:
    WorldCmdObject(GuardedWorld& guardedWorld, const WorldCatalog& catalog,
                   const TerrainGeneratorCatalog& generators, WorldChangedCallback worldChanged = {});

    void get(const std::string& option, std::ostream& out) override;
    void run(const std::string& option) override;

    GuardedWorld& guardedWorld;
    const WorldCatalog& catalog;
    WorldChangedCallback worldChanged;
};

// "world.generators": one action per terrain generator, which writes its
// terrain over the whole world as it stands (nothing is cleared first).
class TerrainGeneratorsCmdObject : public CommandObject {
public:
    TerrainGeneratorsCmdObject(const TerrainGeneratorCatalog& generators, GuardedWorld& guardedWorld,
                               const WorldCatalog& catalog, WorldChangedCallback worldChanged = {});

    void run(const std::string& option) override;

    const TerrainGeneratorCatalog& generators;
    GuardedWorld& guardedWorld;
    const WorldCatalog& catalog;
    WorldChangedCallback worldChanged;
};

} // namespace Mossgrid
