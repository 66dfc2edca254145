/*
 * Draws cube instances with one instanced call per batch through the cube vertex array. Appended
 * instances go through add, flush and draw into instanceVbo; kept batches from drawKept go into a
 * buffer per group and index, whose recorded BatchContent decides whether an upload can be
 * skipped. Both paths bind their own buffer and point the instance attributes at it again before
 * drawing, because the vertex array keeps the buffer named last. setUpVoxelVertexArray has to run
 * first to enable the attributes and set their divisors.
 */
#include "client/render/VoxelBatch.h"

#include "client/app/Profiler.h"
#include "client/render/CubeMesh.h"
#include "client/render/VertexLayout.h"

namespace Mossgrid::Client {

VoxelBatch::VoxelBatch() {
    instances.reserve(voxelBatchReserve);
}

VoxelBatch::~VoxelBatch() = default;

void VoxelBatch::add(const Gl::VertexArray& cubeVao, const VoxelInstance& instance) {
    instances.push_back(instance);
    // Each full batch is drawn at once and cleared, so the next add starts a new batch.
    if (instances.size() >= voxelBatchSize) {
        flush(cubeVao);
    }
}

void VoxelBatch::draw(const Gl::VertexArray& cubeVao) {
    MOSSGRID_PROFILE_BLOCK("drawVoxelBatch");
    Gl::VertexArrayBinder binder(cubeVao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.id);
    {
        MOSSGRID_PROFILE_BLOCK("drawVoxelBatch - copy data");
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(VoxelInstance)),
                     instances.data(), GL_STATIC_DRAW);
        m_counters.uploadedInstances += instances.size();
    }
    // Kept batches leave the attributes pointing into their own buffers.
    pointVertexLayout(voxelInstanceLayout);
    drawBound(instances.size());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void VoxelBatch::flush(const Gl::VertexArray& cubeVao) {
    if (instances.empty()) {
        return;
    }
    draw(cubeVao);
    instances.clear();
}

void VoxelBatch::drawKept(const Gl::VertexArray& cubeVao, Group group, std::size_t index,
                          const InstanceBatch& batch, std::uint64_t storageGeneration) {
    if (batch.count == 0) {
        return;
    }
    MOSSGRID_PROFILE_BLOCK("drawVoxelBatch");
    auto& kept = m_kept[static_cast<std::size_t>(group)];
    // Slots are created as needed, each with its own buffer, so an index beyond earlier frames'
    // batch counts gets one.
    while (kept.size() <= index) {
        kept.push_back(std::make_unique<Kept>());
    }
    Kept& slot = *kept[index];

    Gl::VertexArrayBinder binder(cubeVao);
    glBindBuffer(GL_ARRAY_BUFFER, slot.buffer.id);
    // Uploads when keeping is off or the recorded content no longer matches; a failed upload
    // forgets the record so the next frame uploads again.
    if (!keepUploads || slot.content.differs(batch, storageGeneration)) {
        MOSSGRID_PROFILE_BLOCK("drawVoxelBatch - copy data");
        if (upload(batch)) {
            slot.content.record(batch, storageGeneration);
        } else {
            slot.content.forget();
        }
    } else {
        ++m_counters.keptBatches;
    }
    pointVertexLayout(voxelInstanceLayout);
    drawBound(batch.count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void VoxelBatch::trimKept(Group group, std::size_t count) {
    auto& kept = m_kept[static_cast<std::size_t>(group)];
    // Only shrinks: the slots from `count` on are destroyed with their buffers, and a smaller
    // group is left as it is.
    if (kept.size() > count) {
        kept.resize(count);
    }
}

bool VoxelBatch::upload(const InstanceBatch& batch) {
    const auto bytes = static_cast<GLsizeiptr>(batch.count * sizeof(VoxelInstance));
    m_counters.uploadedInstances += batch.count;
    // Straight from the cached meshes into the buffer: one copy.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    void* mapped =
        glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped) {
        batch.copyTo(static_cast<VoxelInstance*>(mapped));
        if (glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) {
            return true;
        }
        // The store was lost meanwhile (rare; a display mode change): say it
        // again the plain way.
    }
    // Reached when mapping returned null or unmapping failed: the batch is copied into m_staging
    // and given to glBufferData instead.
    m_staging.clear();
    batch.appendTo(m_staging);
    glBufferData(GL_ARRAY_BUFFER, bytes, m_staging.data(), GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

void VoxelBatch::drawBound(std::size_t count) {
    MOSSGRID_PROFILE_BLOCK("drawVoxelBatch - render");
    // 36 cube vertices per instance; drawCalls counts instanced calls, not instances.
    glDrawArraysInstanced(GL_TRIANGLES, 0, cubeVertexCount, static_cast<GLsizei>(count));
    ++m_counters.drawCalls;
}

void setUpVoxelVertexArray(const Gl::VertexArray& cubeVao, const Gl::Buffer& cubeVbo,
                           const VoxelBatch& batch) {
    const std::array<CubeVertex, cubeVertexCount> cube = makeCubeMesh();
    Gl::VertexArrayBinder binder(cubeVao);
    glBindBuffer(GL_ARRAY_BUFFER, cubeVbo.id);
    glBufferData(GL_ARRAY_BUFFER, sizeof(cube), cube.data(), GL_STATIC_DRAW);
    // The cube attributes (divisor 0) are recorded while cubeVbo is bound and the instance
    // attributes (divisor 1) while instanceVbo is, because each applyVertexLayout points at the
    // buffer bound at that moment.
    applyVertexLayout(cubeVertexLayout);
    glBindBuffer(GL_ARRAY_BUFFER, batch.instanceVbo.id);
    applyVertexLayout(voxelInstanceLayout);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Mossgrid::Client
