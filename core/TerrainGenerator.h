#pragma once

// Terrain generators: fill a new world by writing blocks through
// World::putBlock. The catalog that names them is in
// core/TerrainGeneratorCatalog.h.

#include "core/BlockData.h"
#include "core/Box.h"
#include "core/TerrainGeneratorNoise.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Mossgrid {

class World;
class WorldCatalog;

class AbsTerrainGenerator {
public:
    // Seeds the engine from the random device.
    explicit AbsTerrainGenerator(std::string name);
    virtual ~AbsTerrainGenerator() = default;
    AbsTerrainGenerator(const AbsTerrainGenerator&) = delete;
    AbsTerrainGenerator& operator=(const AbsTerrainGenerator&) = delete;

    // Keeps world and catalog for the run; the region is centred on the
    // origin and spans gx x gy x gz grid items. Prints "center: " and
    // "size: " lines on standard error.
    void begin(World* world, const WorldCatalog* catalog, int gx, int gy, int gz);
    // begin, then generate. Callers pass gridWidth, gridHeight, gridWidth so
    // the region is the whole world.
    void run(World* world, const WorldCatalog* catalog, int gx, int gy, int gz);
    virtual void generate() = 0;

    // Type ids are drawn from low..high inclusive.
    void setTypeRange(int low, int high);
    // Puts a block of a drawn type at every unit step of the box: x outermost,
    // then y, then z; coordinates truncated toward zero.
    void fillBox(const Gl::Point& c, const Gl::Vector& s);

    std::string name;
    World* world = nullptr;
    const WorldCatalog* catalog = nullptr;
    Gl::Point center;
    Gl::Vector size;
    std::random_device randomDevice;
    std::minstd_rand0 engine;
    std::uniform_int_distribution<int> typeRange;

protected:
    // The columns of the region that lie within the world's integer limits:
    // x0 <= x < x1, z0 <= z < z1 (empty when x0 >= x1 or z0 >= z1).
    struct ColumnRange {
        std::int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    };
    ColumnRange columnRange() const;
    // Lowest row and one past the highest row that have cells in the world.
    std::int32_t bottomRow() const;
    std::int32_t topRowEnd() const;
};

// One sheet of grass at y = 0 (at the bottom row when y = 0 is not in the world).
class FlatTerrainGenerator : public AbsTerrainGenerator {
public:
    FlatTerrainGenerator();
    void generate() override;
};

// Result of SimplexNoiseTerrainGenerator::columnProfile.
struct ColumnProfile {
    std::int32_t surfaceY = 0; // top solid block
    std::int32_t waterY = 0;   // top water block of a lake; surfaceY elsewhere
    float continent = 0.0f;    // 0..1
    bool lake = false;
};

// Rock with soil and grass on gentle slopes and lakes in hollows. Takes no
// seed: the terrain depends only on the world's dimensions and offset.
class SimplexNoiseTerrainGenerator : public AbsTerrainGenerator {
public:
    static const NoiseLayer continentLayer;
    static const NoiseLayer hillsLayer;
    static const NoiseLayer ridgesLayer;
    static const NoiseLayer detailLayer;
    static const NoiseLayer lakesLayer;
    static const NoiseLayer bareSoilLayer;

    SimplexNoiseTerrainGenerator();
    void generate() override;

    // The profile of column (x, z) in a world whose lowest row is `base` and
    // which is `height` blocks high.
    static ColumnProfile columnProfile(std::int32_t x, std::int32_t z, std::int32_t base,
                                       std::int32_t height);
};

} // namespace Mossgrid
