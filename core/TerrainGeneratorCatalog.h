#pragma once

#include "core/TerrainGenerator.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mossgrid {

class TerrainGeneratorCatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The generators by name. Filled once by create and only read afterwards.
class TerrainGeneratorCatalog {
public:
    // A new catalog holding "flatGrass" and "simplexNoise".
    static std::unique_ptr<TerrainGeneratorCatalog> create();

    // Exact name match; throws TerrainGeneratorCatalogError
    // ("Terrain generator not found: <name>") for an unknown name.
    AbsTerrainGenerator& get(const std::string& name) const;

    // The names in map order.
    std::vector<std::string> names() const;

    std::map<std::string, std::unique_ptr<AbsTerrainGenerator>> generators;

private:
    void add(std::unique_ptr<AbsTerrainGenerator> generator);
};

} // namespace Mossgrid
