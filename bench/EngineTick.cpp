// Cost of one world-engine tick with 1, 100 and 1,000 players walking on a
// flat world. Prints the median and 99th percentile of the tick time.

#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/GuardedWorld.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/World.h"
#include "core/WorldEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

using namespace Mossgrid;

namespace {

// Stands in for the world saver: counts the reports.
struct CountingListener : WorldEngineListener {
    // Counts every objectChanged report from the engine, warm-up ticks included, so the reports
    // column covers all ticks of a run, not only the timed ones.
    long changes = 0;
    void onEngineIdle() override {}
    void objectChanged(DynamicObject*) override { ++changes; }
};

// Blocks run from -128 to 127 on x and z, which makes 2 * 128 / 32 = 8 grid items of 32 blocks
// across.
constexpr int worldHalf = 128; // 256 x 256 blocks
// Kept inside worldHalf so that walkers turn back before they reach the edge of the rock floor.
constexpr float roam = 120.0f; // players turn back beyond this
constexpr float walkSpeed = 5.0f;

// A single rock layer at y = 0, 256 x 256 = 65,536 blocks, under four grid items of height.
std::unique_ptr<World> makeFlatWorld() {
    auto world = std::make_unique<World>(GridConfig(32, 16, 2 * worldHalf / 32, 4), 0);
    for (int x = -worldHalf; x < worldHalf; ++x) {
        for (int z = -worldHalf; z < worldHalf; ++z) {
            world->setBlock(BlockData(BlockPos{x, 0, z}, BlockType::Rock));
        }
    }
    return world;
}

struct Result {
    int players;
    int ticks;
    double medianMs;
    double p99Ms;
    long reports;
};

// The fixed seed gives every run the same start positions and headings for its first players; each
// walker is handed to the world, and the raw pointers are kept only to steer them between ticks.
Result run(int players, int ticks) {
    GuardedWorld guarded;
    guarded.world = makeFlatWorld();
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(-roam, roam);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::vector<Player*> walkers;
    for (int i = 0; i < players; ++i) {
        auto* p = new Player(static_cast<std::uint32_t>(i + 1));
        p->position = {place(random), 5.5f, place(random)};
        const float a = angle(random);
        p->speed = {walkSpeed * std::cos(a), 0.0f, walkSpeed * std::sin(a)};
        p->onSurface = true;
        guarded.world->addObject(p);
        walkers.push_back(p);
    }

    auto settings = Settings::create();
    WorldEngine engine(nullptr, &guarded, settings.get());
    CountingListener listener;
    engine.listener = &listener;

    const int warmup = 50;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(ticks));
    // The first 50 ticks run untimed, so the figures leave out the engine's start-up.
    for (int t = 0; t < warmup + ticks; ++t) {
        const auto start = std::chrono::steady_clock::now();
        engine.doWork();
        const auto end = std::chrono::steady_clock::now();
        if (t >= warmup) {
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        // The players' input, between ticks: turn back at the edge of the area.
        for (Player* p : walkers) {
            // Flips a component only while the player is past the line and still moving outward,
            // so a player beyond it is not turned back and forth on every tick.
            if ((p->position.x > roam && p->speed.x > 0) || (p->position.x < -roam && p->speed.x < 0)) {
                p->speed.x = -p->speed.x;
            }
            if ((p->position.z > roam && p->speed.z > 0) || (p->position.z < -roam && p->speed.z < 0)) {
                p->speed.z = -p->speed.z;
            }
        }
    }
    std::sort(times.begin(), times.end());
    // Nearest rank on the sorted times: ceil(q * n) - 1, so with n = 500, q = 0.99 gives index 494
    // and q = 0.5 gives 249; the min keeps the index in range.
    const auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(times.size()))) - 1;
        return times[std::min(i, times.size() - 1)];
    };
    return {players, ticks, at(0.5), at(0.99), listener.changes};
}

} // namespace

int main() {
    std::vector<Result> results;
    // Fewer ticks as the player count rises.
    for (const auto& [players, ticks] : {std::pair{1, 5000}, std::pair{100, 2000}, std::pair{1000, 500}}) {
        results.push_back(run(players, ticks));
    }
    std::printf("\nWorld engine tick, players walking on flat ground (tick period 10 ms)\n");
    std::printf("%8s %7s %12s %12s %14s %10s\n", "players", "ticks", "median ms", "p99 ms", "p99 of period",
                "reports");
    for (const Result& r : results) {
        // The p99 as a share of the 10 ms period, fixed here: 2.5 ms prints as 25.00%.
        std::printf("%8d %7d %12.4f %12.4f %13.2f%% %10ld\n", r.players, r.ticks, r.medianMs, r.p99Ms,
                    r.p99Ms / 10.0 * 100.0, r.reports);
    }
    return 0;
}
