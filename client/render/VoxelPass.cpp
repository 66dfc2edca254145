/*
 * Collects the instances of visible grid items around a centre as runs pointing into the mesh
 * cache, orders the translucent ones farthest first, and hands both out as InstanceBatch values to
 * a sink. collect calls walk and then sortTranslucent; drawOpaque and drawTranslucent read what
 * those leave behind, so they come after. The walk records the cache's storage generation its runs
 * belong to, and sortTranslucent reuses the previous order when that generation, the camera and
 * the runs are unchanged. InstanceBatch copies runs with memcpy and scattered singles with a
 * prefetching gather; FartherFirstSorter keeps its buffers between calls.
 */
#include "client/render/VoxelPass.h"

#include "client/render/MeshCache.h"

#include "core/World.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Mossgrid::Client {

namespace {

// Single instances lie all over the cached meshes; fetching a few ahead
// hides most of the latency of the reads.
constexpr std::size_t prefetchDistance = 16;
// How many runs ahead the sorter prefetches while building its keys.
constexpr std::size_t prefetchRuns = 16;

// One prefetch per 64 bytes: a run of 5 instances (260 bytes) issues prefetches at 0, 64, 128, 192
// and 256.
void prefetch(std::span<const VoxelInstance> run) {
    constexpr std::size_t line = 64;
    const auto* p = reinterpret_cast<const char*>(run.data());
    for (std::size_t at = 0; at < run.size_bytes(); at += line) {
        __builtin_prefetch(p + at);
    }
}

// `out` needs room for singles.size() instances; each pointer is prefetched prefetchDistance
// places before its copy.
void gather(std::span<const VoxelInstance* const> singles, VoxelInstance* out) {
    const std::size_t n = singles.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + prefetchDistance < n) {
            __builtin_prefetch(singles[i + prefetchDistance]);
        }
        out[i] = *singles[i];
    }
}

} // namespace

// Runs first, then singles, so `out` must hold every run's instances followed by every single.
void InstanceBatch::copyTo(VoxelInstance* out) const {
    for (const auto& run : runs) {
        std::memcpy(static_cast<void*>(out), run.data(), run.size_bytes());
        out += run.size();
    }
    gather(singles, out);
}

void InstanceBatch::appendTo(std::vector<VoxelInstance>& out) const {
    // No resize: value-initialising first would write every instance twice.
    const std::size_t needed = out.size() + count;
    if (out.capacity() < needed) {
        // Growth at least doubles: capacity 100 needing 130 reserves 200, so repeated appends stay
        // amortised.
        out.reserve(std::max(needed, 2 * out.capacity()));
    }
    for (const auto& run : runs) {
        out.insert(out.end(), run.begin(), run.end());
    }
    const std::size_t n = singles.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + prefetchDistance < n) {
            __builtin_prefetch(singles[i + prefetchDistance]);
        }
        out.push_back(*singles[i]);
    }
}

// Cuts the runs into batches of batchSize instances, splitting a run at a batch boundary; runs of
// 5 and 7 with batchSize 8 give one batch of 5 + 3 and one of the remaining 4, and the call
// returns 2.
std::size_t forEachInstanceBatch(std::span<const std::span<const VoxelInstance>> runs, std::size_t batchSize,
                                 std::vector<std::span<const VoxelInstance>>& scratch,
                                 const InstanceBatchSink& sink) {
    std::size_t batches = 0;
    std::size_t count = 0;
    scratch.clear();
    const auto flush = [&] {
        sink(InstanceBatch{scratch, {}, count});
        ++batches;
        scratch.clear();
        count = 0;
    };
    for (std::span<const VoxelInstance> run : runs) {
        while (!run.empty()) {
            const std::size_t take = std::min(run.size(), batchSize - count);
            scratch.push_back(run.first(take));
            count += take;
            run = run.subspan(take);
            if (count == batchSize) {
                flush();
            }
        }
    }
    // The last partial batch is sent too; with no instances no batch is sent and 0 is returned.
    if (count > 0) {
        flush();
    }
    return batches;
}

// Each key holds the inverted distance bits above the instance's index, so distances 9 and 4 come
// out 9 first; the index in the low bits both finds the instance again after sorting and keeps
// equal distances in input order.
std::span<const VoxelInstance* const>
FartherFirstSorter::order(std::span<const std::span<const VoxelInstance>> runs, const Gl::Point& camera) {
    // Distances are never negative (nor NaN for a finite camera), so their
    // bits order like the values; inverted, ascending bits mean farthest first.
    std::size_t n = 0;
    for (const auto& run : runs) {
        n += run.size();
    }
    // The index lives in the low 32 bits of a key, so the count has to stay below 2^32.
    m_refs.resize(n);
    m_keys.resize(n);
    std::size_t i = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // Runs are short and scattered over the cache: fetch ahead of them.
        if (r + prefetchRuns < runs.size()) {
            prefetch(runs[r + prefetchRuns]);
        }
        for (const VoxelInstance& v : runs[r]) {
            const auto bits = std::bit_cast<std::uint32_t>(squaredDistance(camera, v));
            m_keys[i] = (std::uint64_t{~bits} << 32) | i;
            m_refs[i] = &v;
            ++i;
        }
    }
    // Least significant digit first over the upper 32 bits: 11 + 11 + 10.
    m_swap.resize(n);
    // 32 + 11 = 43 and 43 + 11 = 54, and 54 + 10 = 64; the 11-bit mask leaves only 10 bits in the
    // last pass.
    constexpr std::array<int, 3> shifts{32, 43, 54};
    for (const int shift : shifts) {
        constexpr std::size_t bins = 2048;
        std::array<std::size_t, bins> offsets{};
        for (const std::uint64_t k : m_keys) {
            ++offsets[(k >> shift) & (bins - 1)];
        }
        // When every key falls into one bin the pass is skipped; with no keys all offsets equal n
        // (0), so every pass is skipped.
        if (std::find(offsets.begin(), offsets.end(), n) != offsets.end()) {
            continue; // every key has the same digit here
        }
        // Exclusive prefix sum: bin counts {2, 0, 3} become starts {0, 2, 2}.
        std::size_t sum = 0;
        for (std::size_t& o : offsets) {
            const std::size_t c = o;
            o = sum;
            sum += c;
        }
        // Scattering in key order keeps each pass stable, which the least-significant-digit-first
        // order depends on.
        for (const std::uint64_t k : m_keys) {
            m_swap[offsets[(k >> shift) & (bins - 1)]++] = k;
        }
        m_keys.swap(m_swap);
    }
    m_sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The low 32 bits are the instance's index into m_refs.
        m_sorted[i] = m_refs[static_cast<std::size_t>(m_keys[i] & 0xFFFFFFFFu)];
    }
    return m_sorted;
}

// The whole vector is one run; the ordered copies go into a new vector, which then replaces the
// old one.
void FartherFirstSorter::sort(std::vector<VoxelInstance>& instances, const Gl::Point& camera) {
    const std::span<const VoxelInstance> all(instances);
    const std::span<const VoxelInstance* const> sorted = order(std::span(&all, 1), camera);
    std::vector<VoxelInstance> out(sorted.size());
    gather(sorted, out.data());
    instances.swap(out);
}

const VoxelPassStats& VoxelPass::collect(const World& world, MeshCache& cache, const GridItemPos& centre,
                                         std::int32_t radius, std::uint64_t frameCounter,
                                         const Gl::Point& camera) {
    // The walk fills the runs that sortTranslucent then orders, so the order of these two calls
    // matters.
    walk(world, cache, centre, radius, frameCounter);
    sortTranslucent(camera);
    return m_stats;
}

const VoxelPassStats& VoxelPass::walk(const World& world, MeshCache& cache, const GridItemPos& centre,
                                      std::int32_t radius, std::uint64_t frameCounter) {
    // Everything from the last frame is cleared first, so the early returns below leave empty runs
    // and zero stats.
    m_stats = VoxelPassStats{};
    m_opaqueRuns.clear();
    m_translucentRuns.clear();
    m_translucentOrder = {};

    // Set before the early returns so sortTranslucent always compares against a current value, and
    // set again after the walk in case getVisible changed it.
    m_walkGeneration = cache.storageGeneration();

    const Grid& grid = world.getGrid();
    const GridConfig& config = grid.config();
    if (radius < 0) {
        return m_stats;
    }
    // Computed in 64 bits so centre ± radius cannot overflow, then clamped to the grid: centre 3,
    // radius 5, width 100 gives 0..8; z also uses gridWidth.
    const auto low = [radius](std::int32_t c) {
        return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{c} - radius));
    };
    const auto high = [radius](std::int32_t c, std::int32_t extent) {
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{extent} - 1, std::int64_t{c} + radius));
    };
    const std::int32_t minX = low(centre.x), maxX = high(centre.x, config.gridWidth);
    const std::int32_t minZ = low(centre.z), maxZ = high(centre.z, config.gridWidth);
    // A centre wholly outside the grid leaves an empty range and draws nothing.
    if (minX > maxX || minZ > maxZ) {
        return m_stats;
    }

    // Above the highest grid item of its column a slot is certainly empty.
    const auto nz = static_cast<std::size_t>(maxZ - minZ + 1);
    m_columnTops.clear();
    std::int32_t regionTop = 0;
    for (std::int32_t x = minX; x <= maxX; ++x) {
        for (std::int32_t z = minZ; z <= maxZ; ++z) {
            const std::int32_t top = grid.columnTop(x, z);
            m_columnTops.push_back(top);
            regionTop = std::max(regionTop, top);
        }
    }

    // Layer by layer up to the highest column top, so runs are gathered by y, then x, then z, and
    // lower columns are skipped once passed.
    for (std::int32_t y = 0; y < regionTop; ++y) {
        const std::int32_t* tops = m_columnTops.data();
        for (std::int32_t x = minX; x <= maxX; ++x, tops += nz) {
            for (std::int32_t z = minZ; z <= maxZ; ++z) {
                if (y >= tops[z - minZ]) {
                    continue;
                }
                const GridItemPos pos(x, y, z);
                const GridItem* item = grid.get(pos);
                // An empty slot is neither visited nor drawn; an item whose mesh getVisible
                // withholds counts as visited only.
                if (!item) {
                    continue;
                }
                ++m_stats.visited;
                const GridItemMesh* mesh = cache.getVisible(world, pos, *item, frameCounter);
                if (!mesh) {
                    continue;
                }
                ++m_stats.drawn;
                if (!mesh->opaque.empty()) {
                    m_opaqueRuns.emplace_back(mesh->opaque);
                    m_stats.opaqueInstances += mesh->opaque.size();
                }
                if (!mesh->translucent.empty()) {
                    m_translucentRuns.emplace_back(mesh->translucent);
                    m_stats.translucentInstances += mesh->translucent.size();
                }
            }
        }
    }
    // The runs are valid under the generation the walk ends with.
    m_walkGeneration = cache.storageGeneration();
    return m_stats;
}

// Camera positions are compared by their bits, so 0.0 and -0.0 count as different and a NaN
// matches itself.
void VoxelPass::sortTranslucent(const Gl::Point& camera) {
    // Cached meshes are never changed in place: while the storage generation
    // stays, the same runs hold the same instances.
    const auto sameRun = [](std::span<const VoxelInstance> a, std::span<const VoxelInstance> b) {
        return a.data() == b.data() && a.size() == b.size();
    };
    const auto samePoint = [](const Gl::Point& a, const Gl::Point& b) {
        return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
               std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
    };
    // The order is reused only when the generation, the camera bits and every run's pointer and
    // size match the last sort; m_sortedOrder points into the sorter's buffer, which only the next
    // order call rewrites.
    if (m_sorted && m_sortedGeneration == m_walkGeneration && samePoint(m_sortedCamera, camera) &&
        std::equal(m_translucentRuns.begin(), m_translucentRuns.end(), m_sortedRuns.begin(),
                   m_sortedRuns.end(), sameRun)) {
        m_translucentOrder = m_sortedOrder;
        return;
    }
    m_translucentOrder = m_sorter.order(m_translucentRuns, camera);
    m_sorted = true;
    m_sortedGeneration = m_walkGeneration;
    m_sortedCamera = camera;
    m_sortedRuns = m_translucentRuns;
    m_sortedOrder = m_translucentOrder;
}

// Opaque runs are drawn in walk order, in batches cut across run boundaries.
std::size_t VoxelPass::drawOpaque(const InstanceBatchSink& sink) {
    return forEachInstanceBatch(m_opaqueRuns, voxelBatchSize, m_batchRuns, sink);
}

std::size_t VoxelPass::drawTranslucent(const InstanceBatchSink& sink) {
    std::size_t batches = 0;
    // Translucent instances go out as singles in sorted order; 2.5 × voxelBatchSize instances give
    // two full batches and a half one.
    for (std::size_t at = 0; at < m_translucentOrder.size(); at += voxelBatchSize) {
        const auto singles =
            m_translucentOrder.subspan(at, std::min(voxelBatchSize, m_translucentOrder.size() - at));
        sink(InstanceBatch{{}, singles, singles.size()});
        ++batches;
    }
    return batches;
}

} // namespace Mossgrid::Client
