/*
 * Generates terrain into a World. run stores the world and a region spanning the requested grid
 * items centred on the origin, then the subclass's generate writes blocks with putBlock. The flat
 * generator fills one row through fillBox, drawing each type from engine and typeRange. The noise
 * generator first computes and clamps a profile per column from layered simplex noise, then writes
 * rock, soil, grass and water column by column, using four neighbours to measure slope.
 * columnRange, bottomRow and topRowEnd clip the writes to the world's limits.
 */
#include "core/TerrainGenerator.h"

#include "core/GridConfig.h"
#include "core/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace Mossgrid {

AbsTerrainGenerator::AbsTerrainGenerator(std::string name_)
    : name(std::move(name_)), randomDevice("default"), typeRange(0, 2147483647) {
    // The remainder keeps the seed below 2147483647, and a zero remainder is replaced by 1.
    std::uint32_t seed = static_cast<std::uint32_t>(randomDevice()) % 2147483647u;
    engine.seed(seed == 0 ? 1u : seed);
}

void AbsTerrainGenerator::begin(World* world_, const WorldCatalog* catalog_, int gx, int gy, int gz) {
    world = world_;
    catalog = catalog_;
    const GridConfig& config = world->getGridConfig();
    center = Gl::Point{0.0f, 0.0f, 0.0f};
    // Products are formed in 64 bits so that gx * itemSize cannot overflow int before the float
    // conversion. Example: gx 16, itemSize 16 gives 256.
    size = Gl::Vector{static_cast<float>(std::int64_t{gx} * config.itemSize),
                      static_cast<float>(std::int64_t{gy} * config.itemHeight),
                      static_cast<float>(std::int64_t{gz} * config.itemSize)};
    std::cerr << "center: " << center << "\n"
              << "size: " << size << "\n";
}

void AbsTerrainGenerator::run(World* world_, const WorldCatalog* catalog_, int gx, int gy, int gz) {
    begin(world_, catalog_, gx, gy, gz);
    generate();
}

void AbsTerrainGenerator::setTypeRange(int low, int high) {
    typeRange = std::uniform_int_distribution<int>(low, high);
}

void AbsTerrainGenerator::fillBox(const Gl::Point& c, const Gl::Vector& s) {
    const float hx = 0.5f * s.x;
    const float hy = 0.5f * s.y;
    const float hz = 0.5f * s.z;
    // The negated comparisons also reject NaN and zero or negative x or y extents. A zero z extent
    // simply makes the innermost loop run no times.
    if (!(c.x - hx < c.x + hx) || !(c.y - hy < c.y + hy)) {
        return;
    }
    // A step of 1 no longer advances beyond 2^24; stop there instead of
    // looping for ever.
    auto next = [](float v) { return v + 1.0f == v ? INFINITY : v + 1.0f; };
    for (float x = c.x - hx; x < c.x + hx; x = next(x)) {
        for (float y = c.y - hy; y < c.y + hy; y = next(y)) {
            for (float z = c.z - hz; z < c.z + hz; z = next(z)) {
                // Only the low byte of a drawn id names a block type.
                const auto type = static_cast<BlockType>(static_cast<std::uint8_t>(typeRange(engine)));
                // Truncation toward zero maps both -0.5 and 0.5 to 0, so a box must start on
                // integer bounds to give one block per column.
                const BlockPos p(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(z));
                world->putBlock(BlockData(p, type));
            }
        }
    }
}

AbsTerrainGenerator::ColumnRange AbsTerrainGenerator::columnRange() const {
    ColumnRange r;
    const BlockPos& lo = world->getMinLimits();
    const BlockPos& hi = world->getMaxLimits();
    // lroundf of a half-integer bound of an odd width lands one column
    // outside; the limits keep every column inside the world.
    auto within = [](float v, std::int32_t lo, std::int32_t hi) {
        // Example: size.x 256 gives bounds -128 and 128, so x runs -128..127 over 256 columns.
        // lroundf rounds halves away from zero.
        return static_cast<std::int32_t>(std::clamp<long>(std::lroundf(v), lo, hi));
    };
    r.x0 = within(center.x - size.x / 2, lo.x, hi.x);
    r.x1 = within(center.x + size.x / 2, lo.x, hi.x);
    r.z0 = within(center.z - size.z / 2, lo.z, hi.z);
    r.z1 = within(center.z + size.z / 2, lo.z, hi.z);
    return r;
}

std::int32_t AbsTerrainGenerator::bottomRow() const {
    return world->getYOffset();
}

std::int32_t AbsTerrainGenerator::topRowEnd() const {
    // Summed in 64 bits so that a large offset plus the grid height cannot overflow, then capped
    // at the world's maximum y limit.
    const std::int64_t gridTop = std::int64_t{world->getYOffset()} + world->getGridConfig().worldHeight();
    return static_cast<std::int32_t>(std::min<std::int64_t>(gridTop, world->getMaxLimits().y));
}

FlatTerrainGenerator::FlatTerrainGenerator() : AbsTerrainGenerator("flatGrass") {}

void FlatTerrainGenerator::generate() {
    // Every cell of the sheet gets type id 2.
    setTypeRange(2, 2);
    const ColumnRange r = columnRange();
    if (r.x0 >= r.x1 || r.z0 >= r.z1) {
        return;
    }
    // The sheet lies at y = 0 when the world holds that row, otherwise on its
    // bottom row.
    const std::int32_t row = (bottomRow() <= 0 && 0 < topRowEnd()) ? 0 : bottomRow();
    // Integer bounds make the unit steps land exactly on the columns; for an
    // even width centred on the origin this is the region itself.
    const Gl::Point c{static_cast<float>((std::int64_t{r.x0} + r.x1)) * 0.5f,
                      row == 0 ? 0.0f : static_cast<float>(row) + 0.5f,
                      static_cast<float>((std::int64_t{r.z0} + r.z1)) * 0.5f};
    // With centre y 0 and height 1, the y loop starts at -0.5 (truncated to 0) and runs once. For
    // a row r other than 0, the centre r + 0.5 starts the loop at r. Example: x0 -128, x1 128
    // gives centre 0 and width 256.
    const Gl::Vector s{static_cast<float>(r.x1 - r.x0), 1.0f, static_cast<float>(r.z1 - r.z0)};
    fillBox(c, s);
}

const NoiseLayer SimplexNoiseTerrainGenerator::continentLayer{1.0f, 1.0f, 2.0f, 0.52f};
const NoiseLayer SimplexNoiseTerrainGenerator::hillsLayer{1.0f, 1.0f, 2.0f, 0.52f};
const NoiseLayer SimplexNoiseTerrainGenerator::ridgesLayer{1.0f, 1.0f, 2.0f, 0.48f};
const NoiseLayer SimplexNoiseTerrainGenerator::detailLayer{1.0f, 1.0f, 2.0f, 0.46f};
const NoiseLayer SimplexNoiseTerrainGenerator::lakesLayer{1.0f, 1.0f, 2.0f, 0.5f};
const NoiseLayer SimplexNoiseTerrainGenerator::bareSoilLayer{1.0f, 1.0f, 2.0f, 0.52f};

SimplexNoiseTerrainGenerator::SimplexNoiseTerrainGenerator() : AbsTerrainGenerator("simplexNoise") {}

ColumnProfile SimplexNoiseTerrainGenerator::columnProfile(std::int32_t x, std::int32_t z, std::int32_t base,
                                                          std::int32_t height) {
    using Noise::fractal;
    using Noise::smoothstep;

    height = std::max(height, 16);
    // level is 7% of the height, clamped to 24..40. Example, base 0, height 256: 17.92 rounds to
    // 18 and clamps to 24, so L is 24, t = min(max(23, 3), 251) = 23, low is 6 and high is 253.
    const auto level = static_cast<std::int32_t>(std::clamp(std::lround(0.07 * height), 24L, 40L));
    const std::int32_t L = base + level;
    const std::int32_t t = std::min(std::max(L - 1, base + 3), base + height - 5);
    const std::int32_t low = std::min(base + 6, base + height - 3);
    const std::int32_t high = base + height - 3;

    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float continent =
        smoothstep(-0.08f, 0.58f, fractal(continentLayer, 4, fx / 480.0f + 19.0f, fz / 480.0f - 31.0f));
    const float hills = fractal(hillsLayer, 4, fx / 135.0f - 7.0f, fz / 135.0f + 13.0f);
    const float ridgeNoise = fractal(ridgesLayer, 4, fx / 185.0f + 41.0f, fz / 185.0f + 5.0f);
    // ridge is 1 where ridgeNoise crosses zero and drops off steeply with the 3.2 power as
    // |ridgeNoise| grows.
    const float ridge = std::pow(std::clamp(1.0f - std::fabs(ridgeNoise), 0.0f, 1.0f), 3.2f);
    const float detail = fractal(detailLayer, 3, fx / 38.0f, fz / 38.0f);
    // The fractal value is halved and shifted by 0.5, so noise near 0 gives lakes near 0.5.
    const float lakes = 0.5f * fractal(lakesLayer, 4, fx / 215.0f - 53.0f, fz / 215.0f + 67.0f) + 0.5f;

    const double c = continent;
    // At continent 0 this is 3 + 3.5·hills + L + 1.2·detail, so low land stays close to the water
    // line L; ridges only count as continent grows.
    const double u = (48.0 * ridge + 3.0) * c + (5.5 * c + 3.5) * hills + L + (3.8 * c + 1.2) * detail;
    const auto w = static_cast<std::int32_t>(std::lround(u));

    const float v = (continent - 0.16f) / 0.35999998f;
    // V is 1 for continent below 0.16 and 0 above about 0.52, with a smooth inverse ramp between.
    // Lakes therefore appear only at low continent values.
    const float V = v < 0.0f ? 1.0f : (v > 1.0f ? 0.0f : 1.0f - v * v * (3.0f - 2.0f * v));
    const float E = smoothstep(0.6f, 0.78f, lakes) * V;

    ColumnProfile p;
    p.continent = continent;
    // Example: E 0.5 gives depth round(7) + 8 = 15, so the bed lies at t - 15 (or lower where w
    // is) and the water reaches t. For E between 0.08 and 0.26 the surface is raised to at least
    // t, forming a shore; otherwise the surface is w clamped to low..high.
    if (E >= 0.26f) {
        const auto depth = static_cast<std::int32_t>(std::lroundf(14.0f * E)) + 8;
        p.surfaceY = std::min(std::max(std::min(t - depth, w), low), high);
        p.waterY = t;
        p.lake = true;
    } else if (E >= 0.08f) {
        p.surfaceY = p.waterY = std::min(std::max({low, t, w}), high);
    } else {
        p.surfaceY = p.waterY = std::min(std::max(low, w), high);
    }
    return p;
}

void SimplexNoiseTerrainGenerator::generate() {
    const ColumnRange r = columnRange();
    if (r.x0 >= r.x1 || r.z0 >= r.z1) {
        return;
    }
    const std::int32_t base = bottomRow();
    // The noise height comes from the region's size, not from topRowEnd; top then cuts it to the
    // rows the world actually holds.
    const auto H = static_cast<std::int32_t>(std::lroundf(size.y));
    // Profiles assume at least 16 rows; smaller worlds are cut at their top row.
    const std::int32_t top =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{base} + H, topRowEnd())) - 1;

    const std::size_t nx = static_cast<std::size_t>(r.x1 - r.x0);
    const std::size_t nz = static_cast<std::size_t>(r.z1 - r.z0);
    // All profiles are computed before any block is written because slope needs the neighbours'
    // surfaces. They are stored row-major by z at iz * nx + ix.
    std::vector<ColumnProfile> profiles(nx * nz);
    for (std::size_t iz = 0; iz < nz; ++iz) {
        for (std::size_t ix = 0; ix < nx; ++ix) {
            ColumnProfile p = columnProfile(r.x0 + static_cast<std::int32_t>(ix),
                                            r.z0 + static_cast<std::int32_t>(iz), base, H);
            // Clamped before storage so that slope compares the heights actually written.
            p.surfaceY = std::min(p.surfaceY, top);
            p.waterY = std::min(p.waterY, top);
            profiles[iz * nx + ix] = p;
        }
    }
    auto at = [&](std::size_t ix, std::size_t iz) -> const ColumnProfile& { return profiles[iz * nx + ix]; };

    for (std::size_t iz = 0; iz < nz; ++iz) {
        for (std::size_t ix = 0; ix < nx; ++ix) {
            const ColumnProfile& p = at(ix, iz);
            const std::int32_t x = r.x0 + static_cast<std::int32_t>(ix);
            const std::int32_t z = r.z0 + static_cast<std::int32_t>(iz);

            // Border columns compare with themselves in place of the missing neighbour.
            const std::size_t left = ix > 0 ? ix - 1 : ix;
            const std::size_t right = ix + 1 < nx ? ix + 1 : ix;
            const std::size_t back = iz > 0 ? iz - 1 : iz;
            const std::size_t front = iz + 1 < nz ? iz + 1 : iz;
            std::int32_t slope = 0;
            for (const ColumnProfile* n : {&at(left, iz), &at(right, iz), &at(ix, back), &at(ix, front)}) {
                // slope is the largest surface height difference to the four side neighbours.
                slope = std::max(slope, std::abs(p.surfaceY - n->surfaceY));
            }

            const float bare = 0.5f * Noise::fractal(bareSoilLayer, 3, static_cast<float>(x) / 52.0f + 11.0f,
                                                     static_cast<float>(z) / 52.0f - 17.0f) +
                               0.5f;
            // Topsoil needs a slope of at most 2 and no lake, and is also refused for a slope of
            // exactly 2 where continent exceeds 0.68.
            const bool topsoil = slope <= 2 && !p.lake && !(p.continent > 0.68f && slope == 2);

            for (std::int32_t y = base; y <= p.surfaceY; ++y) {
                BlockType type = BlockType::Rock;
                // Example: surfaceY 40 with topsoil gives soil at 38 and 39 and grass at 40 unless
                // bare is 0.78 or more; 37 and below stay rock.
                if (topsoil && p.surfaceY - y <= 2) {
                    type = (bare < 0.78f && y == p.surfaceY) ? BlockType::Grass : BlockType::Soil;
                }
                world->putBlock(BlockData(BlockPos(x, y, z), type));
            }
            if (p.lake) {
                // Water fills from just above the bed up to waterY. Outside lakes waterY equals
                // surfaceY, so nothing would be written anyway.
                for (std::int32_t y = p.surfaceY + 1; y <= p.waterY; ++y) {
                    world->putBlock(BlockData(BlockPos(x, y, z), BlockType::Water));
                }
            }
        }
    }
}

} // namespace Mossgrid
