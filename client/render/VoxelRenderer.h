#pragma once

// The world pass: sky, blocks, the hooks for what is drawn between them,
// and the translucent build preview.

#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"
#include "client/render/BlockColor.h"
#include "client/render/GridProcessedLine.h"
#include "client/render/SkyEnvironment.h"
#include "client/render/UnderwaterEffects.h"
#include "client/render/VoxelPass.h"
#include "client/render/VoxelView.h"

#include "core/IntPos.h"
#include "net/EnvironmentMessages.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

class MeshCache;
class SkyRenderer;
class VoxelBatch;

// The configured [rendering] values that set how far the world is drawn
// (not the fog pulled in under water).
struct VoxelRadiusSettings {
    std::int32_t visibilityRadiusRelease = 384;
    bool fogEnabled = true;
    double fogEnd = 220.0;
};

// What one world pass draws from.
struct VoxelFrameInput {
    VoxelCameraInput camera;
    Gl::Point player;           // the local player's position: the centre of the region drawn
    SkyEnvironment environment; // the frame environment (tinted under water)
    FogValues fog;              // the effective fog
    VoxelRadiusSettings radius;
};

// Other passes drawn inside the world pass, with its matrices: the remote
// players after the opaque blocks (so that water covers them), the rain
// after the water. Either may be empty.
struct VoxelPassHooks {
    std::function<void(const VoxelFrameView&)> drawRemotePlayers;
    std::function<void(const VoxelFrameView&)> drawRain;
};

// Draws the world of blocks with the voxel program through the cube vertex
// array (setUpVoxelVertexArray) and the batch. The objects it is given must
// outlive it. Main thread, context current.
class VoxelRenderer {
public:
    // The statistics line goes to standard error, or to `statistics`.
    VoxelRenderer(Gl::Program& voxelProgram, const Gl::VertexArray& cubeVao, VoxelBatch& batch);
    VoxelRenderer(Gl::Program& voxelProgram, const Gl::VertexArray& cubeVao, VoxelBatch& batch,
                  std::ostream& statistics);

    // The world pass; the caller holds the world mutex. Draws the sky first,
    // then the opaque blocks of the grid items within the radius around the
    // player, the remote players, the water farthest first without writing
    // depth, and the rain. Leaves blending off and depth writes and the
    // depth test on. When a camera or player value is not finite nothing is
    // drawn (not even the sky) and nothing is returned; else the view drawn
    // with.
    //
    // Batches point into the cached meshes: the hooks must not change the
    // cache (no invalidation, no look-ups).
    std::optional<VoxelFrameView> drawVoxels(const World& world, MeshCache& cache, SkyRenderer& sky,
                                             const Net::WeatherUpdate& weather, const VoxelFrameInput& frame,
                                             const VoxelPassHooks& hooks = {});

    // The build brush as translucent cubes of `color` (alpha 0.35) over the
    // picture, with the matrices, fog and lights of the last world pass.
    // Nothing at all without cells. Leaves blending off, depth writes on and
    // "alpha" at 1.
    void drawBuildPreview(std::span<const BlockPos> cells, const Rgb& color);

    // World passes drawn so far; the mesh cache's clock.
    std::uint64_t frameCounter() const { return m_frameCounter; }
    // Counts of the last world pass.
    const VoxelPassStats& stats() const { return m_pass.stats(); }

private:
    void setUniforms(const VoxelFrameView& view, const VoxelFrameInput& frame);

    Gl::Program& m_program;
    const Gl::VertexArray& m_cubeVao;
    VoxelBatch& m_batch;
    VoxelPass m_pass;
    GridProcessedLine m_statistics;
    std::uint64_t m_frameCounter = 0;
};

// The colour the build preview shows for blocks of `type`: a block of that
// type with the catalog's defaults and variant 0.
Rgb buildPreviewColor(const WorldCatalog& catalog, BlockType type);

} // namespace Mossgrid::Client
