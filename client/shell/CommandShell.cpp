/*
 * Builds the console's command tree and runs command lines through it. `create` puts the
 * "settings" and "world" nodes under a fresh root. `execute` hands the line to the tree walk
 * inherited from CommandObject and turns both an unclaimed path and a CommandShellError into an
 * "Error: " line on the root's printer.
 */
#include "client/shell/CommandShell.h"

#include "client/gui/ConsoleStream.h"
#include "client/shell/SettingsCmdObject.h"
#include "client/shell/WorldCmdObject.h"

#include <utility>

namespace Mossgrid {

std::unique_ptr<CommandShell> CommandShell::create(Settings& settings, GuardedWorld& guardedWorld,
                                                   const WorldCatalog& catalog,
                                                   const TerrainGeneratorCatalog& generators,
                                                   WorldChangedCallback worldChanged) {
    auto shell = std::make_unique<CommandShell>();
    shell->addChild(std::make_unique<SettingsCmdObject>(settings));
    shell->addChild(
        std::make_unique<WorldCmdObject>(guardedWorld, catalog, generators, std::move(worldChanged)));
    return shell;
}

void CommandShell::execute(const std::string& line) {
    try {
        // A false result means no node of the tree took the path.
        if (!CommandObject::execute(line)) {
            ConsoleStream(printer()) << "Error: Command not found\n";
        }
    } catch (const CommandShellError& error) {
        ConsoleStream(printer()) << "Error: " << error.what() << '\n';
    }
}

} // namespace Mossgrid
