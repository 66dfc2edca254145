#pragma once

// The GL side of drawing blocks: instances of the unit cube uploaded in
// batches and drawn with one instanced call per batch.

#include "client/gl/Buffer.h"
#include "client/gl/VertexArray.h"
#include "client/render/BatchContent.h"
#include "client/render/VertexAttribute.h"
#include "client/render/VoxelInstance.h"
#include "client/render/VoxelPass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Mossgrid::Client {

// The cube vertex array: the cube's position (location 0) and normal (3)
// from the cube buffer, and the instance record (1, 2, 4, 5, 6, 7; one per
// instance) from an instance buffer.
inline constexpr std::array<VertexAttribute, 2> cubeVertexLayout = {{
    {0, 3, 0, 24, 0},
    {3, 3, 12, 24, 0},
}};
inline constexpr std::array<VertexAttribute, 6> voxelInstanceLayout = {{
    {1, 3, offsetof(VoxelInstance, position), sizeof(VoxelInstance), 1},
    {2, 3, offsetof(VoxelInstance, color), sizeof(VoxelInstance), 1},
    {4, 4, offsetof(VoxelInstance, cornerHeights), sizeof(VoxelInstance), 1},
    {5, 1, offsetof(VoxelInstance, opacity), sizeof(VoxelInstance), 1},
    {6, 1, offsetof(VoxelInstance, hiddenFaces), sizeof(VoxelInstance), 1},
    {7, 1, offsetof(VoxelInstance, horizontalScale), sizeof(VoxelInstance), 1},
}};
inline constexpr int cubeVertexCount = 36;

// Instances to be drawn as cubes. Draws through the cube vertex array that
// setUpVoxelVertexArray built with this batch; main thread, context current.
//
// Small sets (the build preview) are appended to `instances` and flushed.
// The world pass instead hands over its batches where they lie in the mesh
// cache (drawKept): each batch position of a frame has a buffer of its own
// that keeps its upload, so a batch made of the same cached runs as in the
// frame before is drawn without being copied again.
class VoxelBatch {
public:
    // Creates the instance buffer and reserves `instances` once, so that
    // appending never reallocates at the batch size used.
    VoxelBatch();
    ~VoxelBatch();
    VoxelBatch(const VoxelBatch&) = delete;
    VoxelBatch& operator=(const VoxelBatch&) = delete;

    Gl::Buffer instanceVbo;
    std::vector<VoxelInstance> instances;

    // Appends one instance, flushing after every voxelBatchSize-th.
    void add(const Gl::VertexArray& cubeVao, const VoxelInstance& instance);
    // Uploads `instances` to instanceVbo and draws them; keeps them.
    void draw(const Gl::VertexArray& cubeVao);
    // draw, then empty `instances` (keeping the room). Nothing when empty.
    void flush(const Gl::VertexArray& cubeVao);

    // The world pass's two kinds of batches, each numbered from 0 per frame.
    enum class Group { Opaque = 0, Translucent = 1 };

    // Draws the `index`-th batch of `group` in this frame from that batch's
    // own buffer, uploading it unless the buffer already holds it.
    // `storageGeneration` is MeshCache::storageGeneration() of the cache the
    // batch points into (always the same cache).
    void drawKept(const Gl::VertexArray& cubeVao, Group group, std::size_t index, const InstanceBatch& batch,
                  std::uint64_t storageGeneration);
    // Releases the buffers of `group` from `count` on: the frame drew fewer.
    void trimKept(Group group, std::size_t count);

    // Upload every kept batch again each frame (for measuring what keeping
    // saves).
    bool keepUploads = true;

    struct Counters {
        std::uint64_t drawCalls = 0;
        std::uint64_t uploadedInstances = 0;
        std::uint64_t keptBatches = 0; // drawn without uploading
    };
    const Counters& counters() const { return m_counters; }
    void resetCounters() { m_counters = {}; }

private:
    struct Kept {
        Gl::Buffer buffer;
        BatchContent content;
    };

    // Fills the bound array buffer with `batch`; false when the data could
    // not be stored.
    bool upload(const InstanceBatch& batch);
    void drawBound(std::size_t count);

    std::array<std::vector<std::unique_ptr<Kept>>, 2> m_kept;
    std::vector<VoxelInstance> m_staging; // when the driver will not map a buffer
    Counters m_counters;
};

// Builds the cube vertex array: fills `cubeVbo` with the cube's 36 vertices
// and declares the cube attributes from it and the instance attributes from
// the batch's instance buffer. Leaves no vertex array or array buffer bound.
void setUpVoxelVertexArray(const Gl::VertexArray& cubeVao, const Gl::Buffer& cubeVbo,
                           const VoxelBatch& batch);

} // namespace Mossgrid::Client
