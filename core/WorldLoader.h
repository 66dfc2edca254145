#pragma once

#include "core/World.h"
#include "core/WorldFiles.h"

#include <memory>
#include <string>

namespace Mossgrid {

class WorldCatalog;
struct ReadGridFile;

// Reads a world-data directory back into a new world. Stateless apart from
// its two members; one load, then discard.
class WorldLoader : public WorldStoreBase {
public:
    // Touches no file. The catalog (not owned) decides which block types are
    // known; null means the process-wide catalog.
    WorldLoader(std::string worldDir, const WorldCatalog* catalog);

    // A new world, or null when the directory holds no header file. Throws
    // std::runtime_error naming the reason when the header exists but cannot
    // be read or cannot make a world, and the file-system error when the grid
    // directory cannot be read. The world has no listener.
    std::unique_ptr<World> loadWorld();

    // Every entry of the grid directory, whatever its name.
    void loadGrid(World& world);
    // The block records of one grid file, named within the grid directory.
    // Empty records are ignored; records outside the world's bounds or of a
    // type the catalog does not know are skipped with a line on standard
    // error; a record cut short at the end is dropped.
    void loadGridFile(const std::string& fileName, World& world);
    // One player read from the object file of id 1 (defaults for fields the
    // file does not hold).
    void loadObjects(World& world);

    const WorldCatalog* catalog;

private:
    // Puts one file read by readGridFile into the world.
    void putGridFile(const std::string& fileName, ReadGridFile& file, World& world);
};

} // namespace Mossgrid
