#pragma once

#include "client/gui/ConsolePrinter.h"
#include "client/shell/CommandObject.h"
#include "client/shell/WorldCmdObject.h"

#include <memory>
#include <string>

namespace Mossgrid {

class Settings;
struct GuardedWorld;
class WorldCatalog;
class TerrainGeneratorCatalog;

// The root of the console's command tree ("<ROOT>"; its name is never part
// of a path): the nodes "settings" and "world".
class CommandShell : public CommandObject {
public:
    CommandShell() : CommandObject("<ROOT>") {}

    // The whole tree. The arguments must outlive it; the printer is unset.
    // `worldChanged` follows every world action that changed the world.
    static std::unique_ptr<CommandShell> create(Settings& settings, GuardedWorld& guardedWorld,
                                                const WorldCatalog& catalog,
                                                const TerrainGeneratorCatalog& generators,
                                                WorldChangedCallback worldChanged = {});

    // Runs a command line (without its "/") and prints its output, or
    // "Error: " and the reason, through the printer.
    void execute(const std::string& line);

    ConsolePrinter* printer() override { return m_printer; }
    // Not owned; it must outlive the tree or be reset first.
    void setPrinter(ConsolePrinter* printer) { m_printer = printer; }

private:
    ConsolePrinter* m_printer = nullptr;
};

} // namespace Mossgrid
