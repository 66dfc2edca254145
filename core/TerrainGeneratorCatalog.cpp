/*
 * Builds the catalog of terrain generators keyed by each generator's own name, looks a generator
 * up by exact name, and lists the names.
 */
#include "core/TerrainGeneratorCatalog.h"

namespace Mossgrid {

std::unique_ptr<TerrainGeneratorCatalog> TerrainGeneratorCatalog::create() {
    auto catalog = std::make_unique<TerrainGeneratorCatalog>();
    catalog->add(std::make_unique<FlatTerrainGenerator>());
    catalog->add(std::make_unique<SimplexNoiseTerrainGenerator>());
    return catalog;
}

void TerrainGeneratorCatalog::add(std::unique_ptr<AbsTerrainGenerator> generator) {
    // The name is copied before the move: in the assignment the moved-from pointer would otherwise
    // be read. An existing entry with that name is replaced and destroyed.
    std::string key = generator->name;
    generators[key] = std::move(generator);
}

AbsTerrainGenerator& TerrainGeneratorCatalog::get(const std::string& name) const {
    auto it = generators.find(name);
    if (it == generators.end()) {
        throw TerrainGeneratorCatalogError("Terrain generator not found: " + name);
    }
    return *it->second;
}

std::vector<std::string> TerrainGeneratorCatalog::names() const {
    std::vector<std::string> out;
    for (const auto& entry : generators) {
        // The map is sorted, so "flatGrass" comes before "simplexNoise".
        out.push_back(entry.first);
    }
    return out;
}

} // namespace Mossgrid
