#pragma once

#include "client/render/VoxelInstance.h"

#include "core/Box.h"
#include "core/GridItemPos.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

class MeshCache;

// Instances per instanced draw call.
inline constexpr std::size_t voxelBatchSize = 50000;
// Room the GL batch reserves once, so that appending never reallocates.
inline constexpr std::size_t voxelBatchReserve = 1398101;

// The instances of one draw call where they lie in the cached meshes:
// opaque ones as consecutive runs, water one by one in drawing order (only
// one of the two is used). Valid only during the call that hands it out.
struct InstanceBatch {
    std::span<const std::span<const VoxelInstance>> runs;
    std::span<const VoxelInstance* const> singles;
    std::size_t count = 0;

    // Copies the instances, in order, to `out`, which has room for `count`.
    void copyTo(VoxelInstance* out) const;
    // Appends the instances, in order, to `out`.
    void appendTo(std::vector<VoxelInstance>& out) const;
};

// Uploads and draws one batch (the GL side).
using InstanceBatchSink = std::function<void(const InstanceBatch&)>;

// Cuts `runs` into batches of `batchSize` instances (the last one shorter)
// in order, handing each to `sink`; `scratch` holds the pieces of the
// current batch. Returns the number of batches.
std::size_t forEachInstanceBatch(std::span<const std::span<const VoxelInstance>> runs, std::size_t batchSize,
                                 std::vector<std::span<const VoxelInstance>>& scratch,
                                 const InstanceBatchSink& sink);

// Squared distance from the camera to an instance's position.
inline float squaredDistance(const Gl::Point& camera, const VoxelInstance& v) {
    const float dx = v.position[0] - camera.x;
    const float dy = v.position[1] - camera.y;
    const float dz = v.position[2] - camera.z;
    return dx * dx + dy * dy + dz * dz;
}

// Blended instances are drawn back to front: true when a lies strictly
// farther from the camera than b.
inline bool fartherFirst(const Gl::Point& camera, const VoxelInstance& a, const VoxelInstance& b) {
    return squaredDistance(camera, a) > squaredDistance(camera, b);
}

// Orders instances farthest first (the order fartherFirst gives; equally
// far instances in any order). A radix sort on the distances computed once
// per instance, so the cost grows linearly with the water in view; the
// instances themselves are not moved. The camera must be finite. Keeps its
// buffers between calls.
class FartherFirstSorter {
public:
    // The instances of `runs`, farthest first; valid until the next call.
    std::span<const VoxelInstance* const> order(std::span<const std::span<const VoxelInstance>> runs,
                                                const Gl::Point& camera);
    // Sorts a list in place.
    void sort(std::vector<VoxelInstance>& instances, const Gl::Point& camera);

private:
    std::vector<const VoxelInstance*> m_refs;
    std::vector<std::uint64_t> m_keys; // inverted distance bits above, index into m_refs below
    std::vector<std::uint64_t> m_swap;
    std::vector<const VoxelInstance*> m_sorted;
};

struct VoxelPassStats {
    std::size_t visited = 0; // grid items in the region that exist
    std::size_t drawn = 0;   // of those, the ones not hidden by their neighbours
    std::size_t opaqueInstances = 0;
    std::size_t translucentInstances = 0;
};

// The CPU side of one world pass: which grid items are drawn, their meshes
// from the cache, the opaque instances in batches and the water sorted back
// to front. The GL side hands in sinks that upload and draw a batch. One
// object lives with the renderer so that its buffers are reused per frame.
//
// Per frame: collect (walk + sortTranslucent) -> drawOpaque -> (cache
// pruning, other passes) -> drawTranslucent. Batches point into the meshes
// looked up by the walk, so between walk and drawTranslucent the cache may
// only be pruned (which keeps every mesh used in the frame), never
// invalidated, cleared or asked for other meshes.
class VoxelPass {
public:
    // walk, then sortTranslucent.
    const VoxelPassStats& collect(const World& world, MeshCache& cache, const GridItemPos& centre,
                                  std::int32_t radius, std::uint64_t frameCounter, const Gl::Point& camera);

    // Walks the grid items within `radius` (in grid items, along x and z) of
    // `centre` at every height: bottom row first, then x, then z. Counts every
    // existing item as visited; skips those the world marks hidden; for the
    // others looks the mesh up (building it on a miss) and queues its opaque
    // and its water instances. Rows above the highest grid item of the
    // region's columns are not visited at all.
    const VoxelPassStats& walk(const World& world, MeshCache& cache, const GridItemPos& centre,
                               std::int32_t radius, std::uint64_t frameCounter);

    // Orders the queued water farthest first from `camera` (which must be
    // finite). When the camera has not moved and the walk found the same
    // water meshes as for the last sort, that order is kept: turning the
    // view changes no distance.
    void sortTranslucent(const Gl::Point& camera);

    // Hands the opaque instances to `sink` in walk order, voxelBatchSize at a
    // time. Returns the number of batches.
    std::size_t drawOpaque(const InstanceBatchSink& sink);

    // Hands the frame's water to `sink`, farthest first, in batches. Without
    // water, calls nothing and returns 0, so the caller can leave blending
    // alone.
    std::size_t drawTranslucent(const InstanceBatchSink& sink);

    bool hasTranslucent() const { return m_stats.translucentInstances > 0; }
    const VoxelPassStats& stats() const { return m_stats; }

private:
    VoxelPassStats m_stats;
    std::vector<std::int32_t> m_columnTops;
    std::vector<std::span<const VoxelInstance>> m_opaqueRuns;
    std::vector<std::span<const VoxelInstance>> m_translucentRuns;
    std::vector<std::span<const VoxelInstance>> m_batchRuns;
    std::span<const VoxelInstance* const> m_translucentOrder;
    FartherFirstSorter m_sorter;
    // What the walk saw and what the sorter's order was made from.
    std::uint64_t m_walkGeneration = 0;
    bool m_sorted = false;
    std::uint64_t m_sortedGeneration = 0;
    Gl::Point m_sortedCamera{};
    std::vector<std::span<const VoxelInstance>> m_sortedRuns;
    std::span<const VoxelInstance* const> m_sortedOrder;
};

} // namespace Mossgrid::Client
