/*
 * Exercises VoxelRenderer's world pass over small worlds in a 64 × 64 target: block top colours,
 * mesh cache invalidation, water blending, the order of the pass hooks, batching into draw calls,
 * reuse of uploads, rejection of non-finite input and the build preview. The fixture wires the
 * voxel program, cube vertex array, VoxelBatch, SkyRenderer and MeshCache into one renderer.
 * draw() clears to the sky colour, restores pass state, runs drawVoxels and keeps the returned
 * view and read-back pixels, which at() and top() use to find the pixel showing a world point. The
 * batch counters and statistics stream live in the fixture, so their counts add up over the draws
 * within one test.
 */
#include "client/render/VoxelRenderer.h"

#include "client/gl/Buffer.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/VertexArray.h"
#include "client/render/MeshCache.h"
#include "client/render/SkyEnvironment.h"
#include "client/render/SkyRenderer.h"
#include "client/render/VoxelBatch.h"

#include "core/BlockData.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include "tests/support/SmallWorld.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <glm/vec4.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

using Pixel = std::array<int, 3>;

// Green must beat red and blue by more than 20, so grey rock and blue water fail.
bool isGreen(const Pixel& p) {
    return p[1] > p[0] + 20 && p[1] > p[2] + 20;
}
bool isGrey(const Pixel& p) {
    // Grey needs channels within 10 of each other and red above 30, which rules out a near-black
    // pixel.
    return p[0] > 30 && std::abs(p[0] - p[1]) < 10 && std::abs(p[1] - p[2]) < 10;
}
bool isBlue(const Pixel& p) {
    return p[2] > p[0] + 40 && p[2] > p[1] + 20;
}

// The world pass as the client's frame runs it, into a 64 x 64 target: the
// voxel program, the cube vertex array, a batch, the sky and a mesh cache;
// the target is cleared with the sky colour first.
class VoxelRendererTest : public ::testing::Test {
protected:
    // The vertex array, its buffer and the batch are set up once, before any draw uses them.
    VoxelRendererTest() { setUpVoxelVertexArray(cubeVao, cubeVbo, batch); }

    // Noon, no fog, looking straight down from `eye` (north up on screen),
    // the player standing half its height (5) below the eye.
    static VoxelFrameInput lookingDown(const Gl::Point& eye) {
        VoxelFrameInput frame;
        frame.camera.position = eye;
        frame.camera.front = Gl::Vector{0.0f, -1.0f, 0.0f};
        // The camera's up is −z, so north is at the top of the screen.
        frame.camera.up = Gl::Vector{0.0f, 0.0f, -1.0f};
        frame.camera.fovDegrees = 60.0f;
        frame.camera.aspectRatio = 1.0f;
        frame.player = Gl::Point{eye.x, eye.y - 5.0f, eye.z};
        // The player's y is 5 below the eye: an eye at 9.5 puts the player at 4.5.
        frame.environment = computeSkyEnvironment(0.5f, 0.0f, {}, glm::vec3(eye.x, eye.y, eye.z));
        frame.fog = FogValues{false, 80.0f, 220.0f};
        return frame;
    }

    // One frame; checks that the pass left the GL state as it should.
    void draw(const World& world, const VoxelFrameInput& frame, const VoxelPassHooks& hooks = {}) {
        clear(frame.environment);
        Mossgrid::Test::applyRestoredPassState();
        // drawVoxels returns an empty optional for a frame it rejects, and at() dereferences view,
        // so it may only be called after a frame that was drawn.
        view = renderer.drawVoxels(world, cache, sky, weather, frame, hooks);
        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        pixels = target.readRgb();
    }

    void clear(const SkyEnvironment& env) {
        glClearColor(env.skyColor.r, env.skyColor.g, env.skyColor.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The pixel showing the world point (x, y, z) in the last frame.
    Pixel at(float x, float y, float z) const {
        const glm::vec4 clip = view->projectionView * glm::vec4(x, y, z, 1.0f);
        // Maps normalised device x from −1..1 to 0..width: x = 0 gives (0 + 1) × 0.5 × 64 = column
        // 32.
        const int column = static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * target.width());
        const int row = static_cast<int>((clip.y / clip.w + 1.0f) * 0.5f * target.height());
        EXPECT_TRUE(column >= 0 && column < target.width() && row >= 0 && row < target.height())
            << x << "," << y << "," << z << " is off screen";
        const std::size_t i = (static_cast<std::size_t>(row) * target.width() + column) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    // The top face of block (x, y, z).
    Pixel top(int x, int y, int z) const {
        // Blocks are centred on integer coordinates, so the top face of (0, 0, 0) is sampled at
        // (0, 0.5, 0).
        return at(static_cast<float>(x), static_cast<float>(y) + 0.5f, static_cast<float>(z));
    }

    // Members are built in declaration order: the context comes first so the GL objects are made
    // in it, and renderer follows program, cubeVao, batch and statistics, which it is given.
    GlContext context{64, 64};
    OffscreenTarget target{64, 64};
    const WorldCatalog catalog;
    std::unique_ptr<Gl::Program> program = loadVoxelProgram(Mossgrid::Test::shadersDirectory());
    Gl::Buffer cubeVbo;
    Gl::VertexArray cubeVao;
    VoxelBatch batch;
    SkyRenderer sky{Mossgrid::Test::shadersDirectory()};
    MeshCache cache{catalog};
    std::ostringstream statistics;
    VoxelRenderer renderer{*program, cubeVao, batch, statistics};
    Net::WeatherUpdate weather;

    std::optional<VoxelFrameView> view;
    std::vector<std::uint8_t> pixels;
};

TEST_F(VoxelRendererTest, GrassFloorIsGreenUntilAPlacedRockIsInvalidatedIn) {
    auto world = Mossgrid::Test::makeFlatWorld(0, BlockType::Grass);
    const VoxelFrameInput frame = lookingDown({0.0f, 8.5f, 0.0f});

    draw(*world, frame);
    ASSERT_TRUE(view);
    EXPECT_TRUE(isGreen(top(0, 0, 0))) << top(0, 0, 0)[0] << "," << top(0, 0, 0)[1];
    EXPECT_TRUE(isGreen(top(3, 0, -2)));
    EXPECT_EQ(renderer.frameCounter(), 1u);
    // After the first frame the stream holds exactly this one statistics line.
    EXPECT_EQ(statistics.str(), "grid processed % 100\n");

    // The same number of instances in a mesh rebuilt where the old one lay:
    // what was uploaded before must not be taken for it.
    world->setBlock(BlockData(BlockPos(0, 0, 0), BlockType::Rock));
    draw(*world, frame);
    EXPECT_TRUE(isGreen(top(0, 0, 0))) << "a change nobody reported";
    // Only after the cache is told about the changed block is its mesh rebuilt with the rock.
    cache.invalidateAroundBlock(*world, {0, 0, 0});
    draw(*world, frame);
    EXPECT_TRUE(isGrey(top(0, 0, 0)));
    EXPECT_TRUE(isGreen(top(2, 0, 0)));
    EXPECT_TRUE(isGreen(top(0, 0, -2)));
    // Three frames still leave just the first line.
    EXPECT_EQ(statistics.str(), "grid processed % 100\n") << "one line per 1000 frames";
}

TEST_F(VoxelRendererTest, WaterBlendsOverTheFloorWithoutTheFacesBetweenWaterBlocks) {
    auto world = Mossgrid::Test::makeFlatWorld(0, BlockType::Grass);
    world->setBlock(BlockData(BlockPos(0, 1, 0), BlockType::Water));
    const VoxelFrameInput frame = lookingDown({0.0f, 9.5f, 0.0f});

    draw(*world, frame);
    const Pixel overGrass = top(0, 1, 0);
    EXPECT_TRUE(isBlue(overGrass)) << overGrass[0] << "," << overGrass[1] << "," << overGrass[2];
    EXPECT_TRUE(isGreen(top(2, 0, 0)));

    // The floor shows through: under the water it counts.
    world->setBlock(BlockData(BlockPos(0, 0, 0), BlockType::Rock));
    cache.invalidateAroundBlock(*world, {0, 0, 0});
    draw(*world, frame);
    const Pixel overRock = top(0, 1, 0);
    EXPECT_TRUE(isBlue(overRock));
    // Grass under the water must show more green than rock under the same water, proving the floor
    // blends through.
    EXPECT_GT(overGrass[1] - overRock[1], 5) << "grass is greener than rock under the water";

    // Two water blocks deep look the same from above: the top of the lower
    // one and the bottom of the upper one are not drawn.
    world->setBlock(BlockData(BlockPos(0, 2, 0), BlockType::Water));
    cache.invalidateAroundBlock(*world, {0, 2, 0});
    draw(*world, frame);
    const Pixel deep = top(0, 2, 0);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(deep[channel], overRock[channel], 3) << "channel " << channel;
    }
}

TEST_F(VoxelRendererTest, HooksRunBetweenThePartsOfThePassWithItsView) {
    auto world = Mossgrid::Test::makeFlatWorld(0, BlockType::Grass);
    world->setBlock(BlockData(BlockPos(0, 1, 0), BlockType::Water));
    const VoxelFrameInput frame = lookingDown({0.0f, 9.5f, 0.0f});

    std::vector<std::uint64_t> drawCallsAt;
    VoxelPassHooks hooks;
    hooks.drawRemotePlayers = [&](const VoxelFrameView& v) {
        drawCallsAt.push_back(batch.counters().drawCalls);
        // The player at y 4.5 stands in block y 4, so the view is centred on that block's grid
        // item.
        EXPECT_EQ(v.centre, world->gridItemPosOf({0, 4, 0}));
        // Leaves another program bound, so water drawn blue afterwards proves the pass binds the
        // voxel program again.
        glUseProgram(0); // another pass's program
    };
    hooks.drawRain = [&](const VoxelFrameView&) { drawCallsAt.push_back(batch.counters().drawCalls); };
    draw(*world, frame, hooks);
    // One draw call after the opaque blocks and a second after the water, each hook seeing the
    // count so far.
    EXPECT_EQ(drawCallsAt, (std::vector<std::uint64_t>{1, 2})) << "after the blocks, after the water";
    EXPECT_TRUE(isBlue(top(0, 1, 0))) << "water drawn with the voxel program again";
}

TEST_F(VoxelRendererTest, HundredAndTwentyThousandBlocksTakeThreeDrawCallsAndStayUploaded) {
    // 128 x 64 x 128 blocks; a checkerboard of lone blocks, 60 x 40 x 100
    // cells, gives 120,000 instances, grass in the two top layers, which
    // come last in the walk.
    World world(GridConfig(16, 16, 8, 4), 0);
    for (std::int32_t y = 0; y < 40; ++y) {
        for (std::int32_t x = -30; x < 30; ++x) {
            for (std::int32_t z = -50; z < 50; ++z) {
                // Keeps cells whose coordinate sum is even. No two kept blocks share a face, so
                // none hides another, and half of the 60 × 40 × 100 = 240,000 cells, 120,000, are
                // kept.
                if (((x + y + z) & 1) == 0) {
                    world.setBlock(
                        BlockData(BlockPos(x, y, z), y >= 38 ? BlockType::Grass : BlockType::Rock));
                }
            }
        }
    }
    const VoxelFrameInput frame = lookingDown({0.0f, 150.0f, 0.0f});

    draw(world, frame);
    EXPECT_EQ(renderer.stats().opaqueInstances, 120000u);
    // 120,000 instances in batches of at most 50,000 make three draw calls: 50,000, 50,000 and
    // 20,000.
    EXPECT_EQ(batch.counters().drawCalls, 3u);
    EXPECT_EQ(batch.counters().uploadedInstances, 120000u);
    const std::vector<std::uint8_t> first = pixels;
    for (const auto& [x, z] : {std::pair{-28, -48}, {0, 0}, {28, 48}, {28, -48}, {-28, 48}}) {
        EXPECT_TRUE(isGreen(top(x, 39, z))) << x << "," << z;
    }

    // Nothing changed: the same batches are drawn without a copy.
    draw(world, frame);
    // The second frame adds three draw calls but no uploads, because all three batches are kept.
    EXPECT_EQ(batch.counters().drawCalls, 6u);
    EXPECT_EQ(batch.counters().uploadedInstances, 120000u);
    EXPECT_EQ(batch.counters().keptBatches, 3u);
    EXPECT_EQ(pixels, first);

    // With keeping turned off, the same 120,000 instances are uploaded again, for 240,000 in all,
    // and the picture stays the same.
    batch.keepUploads = false;
    draw(world, frame);
    EXPECT_EQ(batch.counters().uploadedInstances, 240000u);
    EXPECT_EQ(pixels, first);
}

TEST_F(VoxelRendererTest, BlocksAddedOneByOneAreDrawnFiftyThousandAtATime) {
    VoxelInstance hidden;
    hidden.hiddenFaces = 63.0f;
    for (int i = 0; i < 50000; ++i) {
        batch.add(cubeVao, hidden);
    }
    // The 50,000th add draws the batch at once and empties it.
    EXPECT_EQ(batch.counters().drawCalls, 1u);
    EXPECT_TRUE(batch.instances.empty());
    batch.flush(cubeVao);
    EXPECT_EQ(batch.counters().drawCalls, 1u) << "an empty batch is not drawn";
    for (int i = 0; i < 70000; ++i) {
        batch.add(cubeVao, hidden);
    }
    batch.flush(cubeVao);
    // Of the 70,000 added, 50,000 are drawn when the batch fills and the other 20,000 by flush,
    // for three draw calls and 120,000 uploads in total.
    EXPECT_EQ(batch.counters().drawCalls, 3u);
    EXPECT_EQ(batch.counters().uploadedInstances, 120000u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VoxelRendererTest, NonFiniteCameraOrPlayerDrawsNoWorld) {
    auto world = Mossgrid::Test::makeFlatWorld(0, BlockType::Grass);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const VoxelFrameInput good = lookingDown({0.0f, 8.5f, 0.0f});
    // Four copies of a good frame, each broken in one field, so each non-finite input is rejected
    // on its own.
    std::vector<VoxelFrameInput> frames(4, good);
    frames[0].camera.position.x = nan;
    frames[1].camera.front.y = -inf;
    frames[2].player.z = nan;
    frames[3].player.y = inf;
    for (const VoxelFrameInput& frame : frames) {
        clear(frame.environment);
        // The background is taken after the clear, so an equal picture shows that neither sky nor
        // blocks were drawn.
        const std::vector<std::uint8_t> background = target.readRgb();
        draw(*world, frame);
        EXPECT_FALSE(view);
        EXPECT_EQ(pixels, background);
    }
    // All counters stay at zero, so each bad frame was rejected before any counting, drawing or
    // meshing.
    EXPECT_EQ(renderer.frameCounter(), 0u);
    EXPECT_EQ(batch.counters().drawCalls, 0u);
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(VoxelRendererTest, BuildPreviewIsTranslucentAndLeavesAlphaAtOne) {
    auto world = Mossgrid::Test::makeFlatWorld(0, BlockType::Grass);
    draw(*world, lookingDown({0.0f, 8.5f, 0.0f}));
    const Pixel grass = top(0, 0, 0);
    const Pixel aside = top(3, 0, 0);
    const auto alpha = [&] {
        GLfloat value = 0.0f;
        // Reads the voxel program's alpha uniform to check that the preview sets it back to 1.
        glGetUniformfv(program->id, glGetUniformLocation(program->id, "alpha"), &value);
        return value;
    };

    const std::uint64_t drawCalls = batch.counters().drawCalls;
    // An empty list of cells draws nothing and leaves alpha alone.
    renderer.drawBuildPreview({}, Rgb{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(batch.counters().drawCalls, drawCalls);
    EXPECT_EQ(alpha(), 1.0f);

    const std::vector<BlockPos> cells = {{0, 1, 0}, {1, 1, 0}};
    renderer.drawBuildPreview(cells, Rgb{1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
    EXPECT_EQ(alpha(), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pixels = target.readRgb();
    const Pixel previewed = top(0, 1, 0);
    EXPECT_GT(previewed[0], grass[0] + 40) << "red over the grass";
    EXPECT_GT(previewed[1], 30) << "but the grass still shows";
    EXPECT_LT(previewed[1], grass[1]);
    // The pixel three blocks away is unchanged, since the preview covers only the listed cells.
    EXPECT_EQ(top(3, 0, 0), aside) << "only where the brush is";
    EXPECT_TRUE(batch.instances.empty());
}

TEST(BuildPreviewColor, IsTheTypesDefaultBlock) {
    const WorldCatalog catalog;
    // Water's colour is compared exactly, while rock's is checked only in its red channel, against
    // 0.35 × 0.8 = 0.28.
    EXPECT_EQ(buildPreviewColor(catalog, BlockType::Water), (Rgb{0.05f, 0.25f, 0.95f}));
    // Variant 0 at brightness 0.8, dry.
    const Rgb rock = buildPreviewColor(catalog, BlockType::Rock);
    EXPECT_FLOAT_EQ(rock[0], 0.35f * 0.8f);
}

} // namespace
