#pragma once

#include "core/IntPos.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Mossgrid::Server {

// Reads and writes "plant-state.toml" in the world-data directory: one
// [[plant]] table with x, y and z per indexed plant position.
class PlantStateStore {
public:
    static constexpr const char* fileName = "plant-state.toml";

    explicit PlantStateStore(const std::filesystem::path& worldDataDirectory);

    // Replaces the file with the positions, in the order given. Throws
    // std::runtime_error when the file cannot be written; the previous file
    // then stays whole.
    void save(const std::vector<BlockPos>& positions) const;

    // The stored positions, neither checked nor deduplicated; empty when there
    // is no file. A coordinate that is not a 32-bit whole number (or a
    // boolean, read as 0 or 1) reads as 0. Throws std::runtime_error for a
    // file that does not parse, after moving it aside as a ".bad" copy.
    std::vector<BlockPos> load();

    // Whether a load has dealt with the stored file: read it, found none, or
    // moved a broken one aside. Until then a save could replace plants that
    // were never read with an empty list.
    bool hasLoaded() const { return m_loaded; }

    // The file's text for the positions (what save writes).
    static std::string format(const std::vector<BlockPos>& positions);

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_loaded = false;
};

} // namespace Mossgrid::Server
