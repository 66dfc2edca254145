// CPU cost of the voxel renderer's world pass over the client's default
// offline world (grid items 24 x 1, 1024 x 512 x 1024 blocks, simplex-noise
// terrain) at the default radius: the cold build of every mesh in view, the
// per-frame walk with its cache look-ups, the instance copy a GL upload
// needs and the water sort, and the worst frame after the most block updates
// a frame applies. No OpenGL: a batch is copied into a staging buffer the
// size of the GL batch instead of being uploaded, every frame or, as the GL
// batch does, only when it differs from the one uploaded before. Whole
// frames through OpenGL: bench_VoxelFrameGl.

#include "bench/DefaultClientWorld.h"

#include "client/render/BatchContent.h"
#include "client/render/GridProcessedLine.h"
#include "client/render/MeshCache.h"
#include "client/render/VoxelPass.h"
#include "client/render/VoxelView.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Clock = std::chrono::steady_clock;
using namespace Mossgrid::Bench;

namespace {

constexpr int warmFrames = 300;
constexpr int updateRounds = 5;
constexpr int updatesPerFrame = 4096;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Series {
    std::vector<double> ms;
    double median() const { return at(0.5); }
    double p99() const { return at(0.99); }
    double max() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
    double at(double q) const {
        if (ms.empty()) {
            return 0.0;
        }
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[static_cast<std::size_t>(q * static_cast<double>(s.size() - 1) + 0.5)];
    }
};

// One frame's CPU work, split as the table reports it.
struct FrameTimes {
    double walk = 0.0;  // walk, look-ups, builds, water gathered
    double copy = 0.0;  // opaque batches copied
    double sort = 0.0;  // water sorted farthest first
    double water = 0.0; // water batches copied
    std::size_t opaqueBatches = 0;
    std::size_t waterBatches = 0;
    double total() const { return walk + sort + copy + water; }
};

class Renderer {
public:
    explicit Renderer(const WorldCatalog& catalog) : cache(catalog) { staging.reserve(voxelBatchReserve); }

    FrameTimes frame(const World& world, const VoxelFrameView& view, const Gl::Point& camera,
                     std::int32_t radius) {
        FrameTimes t;
        ++frameCounter;
        auto t0 = Clock::now();
        pass.walk(world, cache, view.centre, radius, frameCounter);
        t.walk = msSince(t0);
        t0 = Clock::now();
        pass.sortTranslucent(camera);
        t.sort = msSince(t0);

        t0 = Clock::now();
        t.opaqueBatches = pass.drawOpaque(uploader(kept[0]));
        kept[0].resize(t.opaqueBatches);
        t.copy = msSince(t0);
        cache.prune(frameCounter);

        t0 = Clock::now();
        t.waterBatches = pass.drawTranslucent(uploader(kept[1]));
        kept[1].resize(t.waterBatches);
        t.water = msSince(t0);
        stats.record(pass.stats().visited, pass.stats().drawn);
        return t;
    }

    // Each batch copied as the GL side would upload it: every frame, or
    // (keepUnchanged) only when it is not the batch its buffer already holds.
    InstanceBatchSink uploader(std::vector<BatchContent>& contents) {
        return [this, &contents, index = std::size_t{0}](const InstanceBatch& b) mutable {
            if (contents.size() <= index) {
                contents.resize(index + 1);
            }
            BatchContent& content = contents[index++];
            const std::uint64_t generation = cache.storageGeneration();
            if (keepUnchanged && !content.differs(b, generation)) {
                return;
            }
            staging.clear();
            b.appendTo(staging);
            uploaded += staging.size();
            content.record(b, generation);
        };
    }

    MeshCache cache;
    VoxelPass pass;
    bool keepUnchanged = false;
    std::array<std::vector<BatchContent>, 2> kept;
    std::vector<VoxelInstance> staging;
    std::uint64_t frameCounter = 0;
    std::size_t uploaded = 0;
    std::ostringstream statsText;
    GridProcessedLine stats{statsText};
};

// Writing fresh memory of that size once: the page faults a cold build
// cannot avoid, which cost far more on some virtual machines than others.
double firstTouchMs(std::size_t bytes) {
    const auto t0 = Clock::now();
    std::vector<unsigned char> fresh(bytes);
    for (std::size_t i = 0; i < bytes; i += 4096) {
        fresh[i] = 1;
    }
    const double ms = msSince(t0);
    volatile unsigned char sink = fresh[bytes / 2];
    (void)sink;
    return ms;
}

} // namespace

int main() {
    const WorldCatalog catalog;
    const GridConfig config = defaultGridConfig();

    auto t0 = Clock::now();
    const std::unique_ptr<World> generated = generateDefaultWorld(catalog);
    World& world = *generated;
    const double generateSeconds = msSince(t0) / 1000.0;

    const Gl::Point player = spawnPlayer();
    const VoxelCameraInput camera = spawnCamera(player, 4.0f / 3.0f);
    const std::int32_t radius = voxelRadius(visibilityRadiusRelease, fogEnabled, fogEnd, itemSizeXz);
    const VoxelFrameView view = *voxelFrameView(world, camera, player);

    Renderer renderer(catalog);

    // Cold: every mesh in view is built.
    const FrameTimes cold = renderer.frame(world, view, camera.position, radius);
    const std::size_t cachedMeshes = renderer.cache.size();
    const std::size_t cacheBytes = renderer.cache.instanceBytes();
    const double firstTouch = firstTouchMs(cacheBytes);
    const VoxelPassStats stats = renderer.pass.stats();

    // The camera steps back and forth by a hundredth of a block, as a
    // walking player's does, so that the water is sorted again every frame
    // (a still camera keeps the last order).
    const auto moving = [&camera](int i) {
        Gl::Point p = camera.position;
        p.x += (i % 2 == 0) ? 0.01f : 0.0f;
        return p;
    };
    Series walk, sort, copy, pass, total;
    FrameTimes warm;
    for (int i = 0; i < warmFrames; ++i) {
        warm = renderer.frame(world, view, moving(i), radius);
        walk.ms.push_back(warm.walk);
        sort.ms.push_back(warm.sort);
        copy.ms.push_back(warm.copy + warm.water);
        pass.ms.push_back(warm.walk + warm.sort);
        total.ms.push_back(warm.total());
    }
    // The same frames copying only the batches that changed, as the GL
    // batch does: the opaque batches stay, the water is copied again
    // whenever its order changed.
    renderer.keepUnchanged = true;
    Series keptCopy, keptTotal;
    for (int i = 0; i < warmFrames; ++i) {
        const FrameTimes t = renderer.frame(world, view, moving(i), radius);
        keptCopy.ms.push_back(t.copy + t.water);
        keptTotal.ms.push_back(t.total());
    }
    // A camera that stands still (looking around changes no distance): the
    // water keeps its order and nothing is copied.
    Series stillSort, stillTotal;
    for (int i = 0; i < warmFrames; ++i) {
        const FrameTimes t = renderer.frame(world, view, camera.position, radius);
        stillSort.ms.push_back(t.sort);
        stillTotal.ms.push_back(t.total());
    }

    // 4,096 updates scattered over the view, each on the top block of a
    // random column (placing on it or taking it away), then one frame.
    std::mt19937 random(24);
    const std::int32_t span = (2 * radius + 1) * itemSizeXz;
    const std::int32_t loX = view.centre.x * itemSizeXz - config.halfWidth() - radius * itemSizeXz;
    const std::int32_t loZ = view.centre.z * itemSizeXz - config.halfWidth() - radius * itemSizeXz;
    std::uniform_int_distribution<std::int32_t> coordinate(0, span - 1);
    Series updated;
    std::size_t rebuilt = 0;
    for (int round = 0; round < updateRounds; ++round) {
        for (int u = 0; u < updatesPerFrame; ++u) {
            const std::int32_t x =
                std::clamp(loX + coordinate(random), world.getMinLimits().x, world.getMaxLimits().x - 1);
            const std::int32_t z =
                std::clamp(loZ + coordinate(random), world.getMinLimits().z, world.getMaxLimits().z - 1);
            std::int32_t y = world.getMaxLimits().y - 1;
            while (y > 0 && world.getBlock(BlockPos(x, y, z)).isEmpty()) {
                --y;
            }
            const bool place = (u & 1) == 0;
            const BlockPos p(x, place ? y + 1 : y, z);
            world.setBlock(BlockData(p, place ? BlockType::Rock : BlockType::Empty));
            renderer.cache.invalidateAroundBlock(world, p);
        }
        const std::size_t before = renderer.cache.size();
        const FrameTimes t = renderer.frame(world, view, camera.position, radius);
        rebuilt += renderer.cache.size() - std::min(before, renderer.cache.size());
        updated.ms.push_back(t.total());
        // Let the view settle before the next round.
        for (int i = 0; i < 3; ++i) {
            renderer.frame(world, view, camera.position, radius);
        }
    }

    const double slots = static_cast<double>(2 * radius + 1) * (2 * radius + 1) * config.gridHeight;
    std::printf("Voxel pass CPU work, default client world %dx%d items of %dx%d, radius %d grid items\n",
                config.gridWidth, config.gridHeight, itemSizeXz, itemSizeY, radius);
    std::printf("world generated in %.1f s; region slots %.0f\n\n", generateSeconds, slots);
    std::printf("%-44s %12s %12s\n", "per frame (warm, 300 frames, camera moving)", "median ms", "p99 ms");
    std::printf("%-44s %12.3f %12.3f\n", "walk + cache look-up", walk.median(), walk.p99());
    std::printf("%-44s %12.3f %12.3f\n", "water sort (order farthest first)", sort.median(), sort.p99());
    std::printf("%-44s %12.3f %12.3f\n", "walk + look-up + sort (the pass itself)", pass.median(),
                pass.p99());
    std::printf("%-44s %12.3f %12.3f\n", "instance copy into the staging batch", copy.median(), copy.p99());
    std::printf("%-44s %12.3f %12.3f\n", "total", total.median(), total.p99());
    std::printf("%-44s %12.3f %12.3f\n", "instance copy, unchanged batches kept", keptCopy.median(),
                keptCopy.p99());
    std::printf("%-44s %12.3f %12.3f\n", "total, unchanged batches kept", keptTotal.median(),
                keptTotal.p99());
    std::printf("%-44s %12.3f %12.3f\n", "water sort, camera still (order kept)", stillSort.median(),
                stillSort.p99());
    std::printf("%-44s %12.3f %12.3f\n", "total, camera still, unchanged batches kept", stillTotal.median(),
                stillTotal.p99());
    std::printf("\n%-44s %12s\n", "counts", "value");
    std::printf("%-44s %12zu\n", "grid items visited (exist)", stats.visited);
    std::printf("%-44s %12zu\n", "grid items drawn (not hidden)", stats.drawn);
    std::printf("%-44s %12zu\n", "meshes cached", cachedMeshes);
    std::printf("%-44s %12.1f\n", "cached instances, MB", static_cast<double>(cacheBytes) / 1e6);
    std::printf("%-44s %12zu\n", "opaque instances", stats.opaqueInstances);
    std::printf("%-44s %12zu\n", "water instances", stats.translucentInstances);
    std::printf("%-44s %12zu\n", "opaque draw calls", warm.opaqueBatches);
    std::printf("%-44s %12zu\n", "water draw calls", warm.waterBatches);
    std::printf("\n%-44s %12s\n", "cold and after updates", "ms");
    std::printf("%-44s %12.1f\n", "cold frame (every mesh in view built)", cold.total());
    std::printf("%-44s %12.1f\n", "  of it at least: first touch of that memory", firstTouch);
    std::printf("%-44s %12.1f\n", "worst frame after 4096 scattered updates", updated.max());
    std::printf("%-44s %12.1f\n", "median frame after 4096 scattered updates", updated.median());
    std::printf("%-44s %12zu\n", "meshes rebuilt per update frame (mean)", rebuilt / updateRounds);
    std::printf("(update frames copy only the batches that changed, as the client does)\n");
    return 0;
}
