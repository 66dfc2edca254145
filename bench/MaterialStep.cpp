// Cost of one material-simulation step over a large lake at the server's
// default per-step bound, and how long a pit filled from a source takes to
// settle.

#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/MaterialSimulation.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace Mossgrid;

namespace {

constexpr std::size_t defaultBound = 2048;
constexpr double tickSeconds = 0.05;

std::unique_ptr<World> makeWorld() {
    // 384 x 16 x 384 blocks, x and z from -192 to 191.
    return std::make_unique<World>(GridConfig(32, 16, 12, 1), 0);
}

void fill(World& world, BlockPos from, BlockPos to, BlockType type) {
    for (std::int32_t y = from.y; y <= to.y; ++y) {
        for (std::int32_t x = from.x; x <= to.x; ++x) {
            for (std::int32_t z = from.z; z <= to.z; ++z) {
                world.setBlock(BlockData(BlockPos{x, y, z}, type));
            }
        }
    }
}

void putWater(World& world, const BlockPos& p, int quantity) {
    BlockData b(p, BlockType::Water);
    b.setQuantity(static_cast<std::uint8_t>(quantity));
    b.setMoisture(static_cast<std::uint8_t>(quantity));
    world.setBlock(b);
}

// CPU time of this thread: on a shared machine the wall time also counts the
// time other programs had the core.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct LakeResult {
    std::size_t active = 0;
    double msPerStep = 0.0;
    double cpuMsPerStep = 0.0;
    std::size_t activeBeforeFull = 0;
    double msFullStep = 0.0;
};

// A square lake of side x side cells on rock, walled in, its surface uneven,
// every cell active.
LakeResult lake(int side, int steps) {
    const WorldCatalog catalog;
    auto world = makeWorld();
    const int lo = -side / 2, hi = lo + side - 1;
    fill(*world, {lo - 1, 0, lo - 1}, {hi + 1, 0, hi + 1}, BlockType::Rock);
    fill(*world, {lo - 1, 1, lo - 1}, {hi + 1, 1, hi + 1}, BlockType::Rock);
    MaterialSimulation sim;
    for (int x = lo; x <= hi; ++x) {
        for (int z = lo; z <= hi; ++z) {
            putWater(*world, {x, 1, z}, 120 + ((x * 31 + z * 17) & 127));
            sim.activateRegion({x, 1, z}, 0);
        }
    }
    LakeResult r;
    r.active = sim.activeCount();
    std::size_t written = 0;
    const auto onChanged = [&written](const BlockData&) { ++written; };

    const double c0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        sim.step(*world, onChanged, tickSeconds, catalog, defaultBound);
    }
    const auto t1 = std::chrono::steady_clock::now();
    r.msPerStep = std::chrono::duration<double, std::milli>(t1 - t0).count() / steps;
    r.cpuMsPerStep = (threadCpuMs() - c0) / steps;

    // One step over everything that is active now, for comparison.
    sim.activateRegion({0, 1, 0}, 0);
    r.activeBeforeFull = sim.activeCount();
    const auto t2 = std::chrono::steady_clock::now();
    sim.step(*world, onChanged, tickSeconds, catalog, static_cast<std::size_t>(-1));
    const auto t3 = std::chrono::steady_clock::now();
    r.msFullStep = std::chrono::duration<double, std::milli>(t3 - t2).count();
    return r;
}

struct PitResult {
    long pourSteps = 0;
    long settleSteps = -1; // after the pouring stopped; -1 when it never settled
    long water = 0;
    double seconds = 0.0;
};

// A 20 x 20 pit two deep; a source above its centre is refilled every step
// until one layer of water has been poured.
PitResult pit() {
    const WorldCatalog catalog;
    auto world = makeWorld();
    fill(*world, {-11, 0, -11}, {10, 3, 10}, BlockType::Rock);
    fill(*world, {-10, 1, -10}, {9, 3, 9}, BlockType::Empty);
    MaterialSimulation sim;
    const BlockPos source{0, 5, 0};
    const long target = 20L * 20L * 255L;
    long poured = 0;
    PitResult r;
    const auto t0 = std::chrono::steady_clock::now();
    while (poured < target) {
        const int q =
            world->getBlock(source).type() == BlockType::Water ? world->getBlock(source).quantity() : 0;
        const long add = std::min<long>(255 - q, target - poured);
        if (add > 0) {
            putWater(*world, source, q + static_cast<int>(add));
            poured += add;
            sim.activateRegion(source, 1);
        }
        sim.step(*world, {}, tickSeconds, catalog, defaultBound);
        ++r.pourSteps;
    }
    for (long i = 1; i <= 200000; ++i) {
        sim.step(*world, {}, tickSeconds, catalog, defaultBound);
        if (sim.activeCount() == 0) {
            r.settleSteps = i;
            break;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int x = -10; x <= 9; ++x) {
        for (int y = 1; y <= 5; ++y) {
            for (int z = -10; z <= 9; ++z) {
                const BlockData b = world->getBlock({x, y, z});
                if (b.type() == BlockType::Water) {
                    r.water += b.quantity();
                }
            }
        }
    }
    return r;
}

} // namespace

int main() {
    std::printf("%-20s %10s %14s %14s %18s %14s\n", "lake", "active", "ms/step@2048", "cpu ms/step",
                "active after 50", "ms/unbounded");
    for (const int side : {100, 317}) {
        const LakeResult r = lake(side, 50);
        char name[64];
        std::snprintf(name, sizeof name, "%d x %d cells", side, side);
        std::printf("%-20s %10zu %14.3f %14.3f %18zu %14.3f\n", name, r.active, r.msPerStep, r.cpuMsPerStep,
                    r.activeBeforeFull, r.msFullStep);
    }
    const PitResult p = pit();
    std::printf("\n%-28s %12s %14s %16s\n", "pit", "pour steps", "settle steps", "wall seconds");
    std::printf("%-28s %12ld %14ld %16.3f\n", "20 x 20, one layer poured", p.pourSteps, p.settleSteps,
                p.seconds);
    std::printf("water in the pit at the end: %ld of %ld\n", p.water, 20L * 20L * 255L);
    return p.settleSteps > 0 ? 0 : 1;
}
