/*
 * Runs the world pass for one frame. The camera and player are first checked and turned into a
 * view, the sky is drawn, and the voxel program's uniforms are set. The VoxelPass then collects
 * the visible grid items, and its opaque batches and then its water batches go to the shared
 * VoxelBatch, with the remote-player and rain hooks drawn between them. The frame counter goes up
 * once per pass and is the clock the mesh cache prunes by. drawBuildPreview reuses the matrices
 * and lights left by the last pass and draws loose cubes at a lowered alpha.
 */
#include "client/render/VoxelRenderer.h"

#include "client/app/Profiler.h"
#include "client/render/MeshCache.h"
#include "client/render/SkyRenderer.h"
#include "client/render/VoxelBatch.h"

#include "core/BlockData.h"
#include "core/World.h"

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

namespace {

// Alpha for the preview cubes; drawBuildPreview puts the uniform back to 1 when it is done.
constexpr float previewAlpha = 0.35f;

glm::vec3 vec(const Gl::Point& p) {
    return {p.x, p.y, p.z};
}

} // namespace

VoxelRenderer::VoxelRenderer(Gl::Program& voxelProgram, const Gl::VertexArray& cubeVao, VoxelBatch& batch)
    : m_program(voxelProgram), m_cubeVao(cubeVao), m_batch(batch) {}

VoxelRenderer::VoxelRenderer(Gl::Program& voxelProgram, const Gl::VertexArray& cubeVao, VoxelBatch& batch,
                             std::ostream& statistics)
    : m_program(voxelProgram), m_cubeVao(cubeVao), m_batch(batch), m_statistics(statistics) {}

std::optional<VoxelFrameView> VoxelRenderer::drawVoxels(const World& world, MeshCache& cache,
                                                        SkyRenderer& sky, const Net::WeatherUpdate& weather,
                                                        const VoxelFrameInput& frame,
                                                        const VoxelPassHooks& hooks) {
    MOSSGRID_PROFILE_BLOCK("drawVoxels");
    // A NaN or infinite position must never reach the integer conversions
    // of the walk: such a frame shows no world at all.
    const std::optional<VoxelFrameView> view = voxelFrameView(world, frame.camera, frame.player);
    if (!view) {
        return std::nullopt;
    }
    {
        MOSSGRID_PROFILE_BLOCK("set shader params");
        m_program.use();
        sky.draw(frame.environment, weather, view->projection, view->view, vec(frame.camera.position));
        // Made current again after the sky draw, so that the voxel program is the one in use for
        // its uniforms and the blocks.
        m_program.use();
        setUniforms(*view, frame);
    }

    // Example: release radius 384, fog on with end 220, item size 16 gives max(384, ceil(253)) /
    // 16 = 24 grid items.
    const std::int32_t radius = voxelRadius(frame.radius.visibilityRadiusRelease, frame.radius.fogEnabled,
                                            frame.radius.fogEnd, world.getGridConfig().itemSize);
    // Raised before collect so that the meshes looked up this frame carry the new value, which is
    // the value cache.prune is given below.
    ++m_frameCounter;
    m_batch.instances.clear();
    m_pass.collect(world, cache, view->centre, radius, m_frameCounter, frame.camera.position);

    // From here until the water is drawn the batches point into the cached
    // meshes: the cache may be pruned (which keeps every mesh of this frame)
    // but not changed otherwise.
    std::uint64_t generation = cache.storageGeneration();
    std::size_t index = 0;
    // index numbers the batches 0, 1, 2… within the group, and drawKept gets that index and the
    // storage generation with each batch.
    const std::size_t opaqueBatches = m_pass.drawOpaque([&](const InstanceBatch& batch) {
        m_batch.drawKept(m_cubeVao, VoxelBatch::Group::Opaque, index++, batch, generation);
    });
    // Drops the kept opaque batches past this frame's count; for example, 3 last frame and 2 now
    // leaves batches 0 and 1.
    m_batch.trimKept(VoxelBatch::Group::Opaque, opaqueBatches);
    // Pruning is allowed here because it keeps every mesh this frame used, and the water batches
    // still point into those meshes.
    cache.prune(m_frameCounter);

    if (hooks.drawRemotePlayers) {
        hooks.drawRemotePlayers(*view);
    }

    // The hook may have left another program in use.
    m_program.use();
    std::size_t translucentBatches = 0;
    // Without water the blend and depth-mask state is not touched at all.
    if (m_pass.hasTranslucent()) {
        // Blended back to front over what is there; the depth test stays on
        // so that water behind blocks stays hidden.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // Read again because the pruning and the hook ran since the opaque batches took it.
        generation = cache.storageGeneration();
        index = 0;
        translucentBatches = m_pass.drawTranslucent([&](const InstanceBatch& batch) {
            m_batch.drawKept(m_cubeVao, VoxelBatch::Group::Translucent, index++, batch, generation);
        });
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Runs even when no water was drawn: with a count of 0 it drops every kept translucent batch.
    m_batch.trimKept(VoxelBatch::Group::Translucent, translucentBatches);

    if (hooks.drawRain) {
        hooks.drawRain(*view);
    }

    m_statistics.record(m_pass.stats().visited, m_pass.stats().drawn);
    return view;
}

void VoxelRenderer::setUniforms(const VoxelFrameView& view, const VoxelFrameInput& frame) {
    const SkyEnvironment& env = frame.environment;
    m_program.setUniform("projection", view.projectionView);
    m_program.setUniform("cameraPos", vec(frame.camera.position));
    m_program.setUniform("fogColor", env.fogColor);
    m_program.setUniform("fogEnabled", frame.fog.enabled ? 1 : 0);
    m_program.setUniform("fogStart", frame.fog.start);
    m_program.setUniform("fogEnd", frame.fog.end);
    m_program.setUniform("sunDirection", env.sunDirection);
    m_program.setUniform("ambientLight", env.ambientLight);
    m_program.setUniform("sunLight", env.sunLight);
    m_program.setUniform("verticalAmbientLight", env.verticalAmbientLight);
    // Reset to 1 each pass so that a preview's lowered alpha never reaches the blocks.
    m_program.setUniform("alpha", 1.0f);
}

void VoxelRenderer::drawBuildPreview(std::span<const BlockPos> cells, const Rgb& color) {
    if (cells.empty()) {
        return;
    }
    m_program.use();
    m_program.setUniform("alpha", previewAlpha);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);

    // Each cell becomes a full unit cube: all four corner heights 1, no faces hidden, unscaled.
    m_batch.instances.clear();
    for (const BlockPos& cell : cells) {
        VoxelInstance v;
        v.position = {static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z)};
        v.color = color;
        v.cornerHeights = {1.0f, 1.0f, 1.0f, 1.0f};
        v.opacity = 1.0f;
        v.hiddenFaces = 0.0f;
        v.horizontalScale = 1.0f;
        m_batch.add(m_cubeVao, v);
    }
    // Draws whatever the loop above left in the batch.
    m_batch.flush(m_cubeVao);

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    m_program.setUniform("alpha", 1.0f);
}

Rgb buildPreviewColor(const WorldCatalog& catalog, BlockType type) {
    // BlockData built from the type alone supplies the defaults that blockColor reads from its
    // word.
    return blockColor(catalog, BlockData(type).word);
}

} // namespace Mossgrid::Client
