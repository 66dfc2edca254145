/*
 * Checks the voxel program by drawing single instances offscreen and reading back pixels. The
 * fixture builds a GL context, an offscreen target, the program and the client's voxel vertex
 * array, then sets uniforms that show each instance's colour unlit and unfogged. Each test changes
 * instance fields or uniforms, calls draw to clear, flush the batch and read the RGB pixels, and
 * then samples pixels by normalised device coordinate with at. Uniforms set in one case stay set
 * until setDefaultUniforms runs again.
 */
#include "client/gl/Buffer.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/VertexArray.h"
#include "client/render/VoxelBatch.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

using Mossgrid::Client::VoxelInstance;

// A full red block at the origin.
VoxelInstance redBlock() {
    VoxelInstance v;
    v.color = {1.0f, 0.0f, 0.0f};
    // All four corner heights at 1 give a full-height top; the lowered and sloped cases start from
    // this and change them.
    v.cornerHeights = {1.0f, 1.0f, 1.0f, 1.0f};
    return v;
}

// The voxel pass in miniature: the client's vertex array layout (cube
// attributes 0 and 3, instance attributes 1, 2, 4, 5, 6, 7), the voxel program
// and a camera at (0, 0, 3) looking at the origin through an orthographic
// projection of [-1, 1] in x and y, into a 32 × 32 target cleared to black.
class VoxelShader : public ::testing::Test {
protected:
    // The members are built before this body runs, so the context, target and program already
    // exist. Depth testing makes the nearer face win where faces overlap.
    VoxelShader() {
        Mossgrid::Client::setUpVoxelVertexArray(cubeVao, cubeVbo, batch);
        setDefaultUniforms();
        glEnable(GL_DEPTH_TEST);
    }

    // Ambient light 1 with sun and vertical light at 0 and fog off leave a face's colour as the
    // instance colour, so the red block reads back as (255, 0, 0).
    void setDefaultUniforms() {
        program->use();
        lookFrom(glm::vec3(0, 0, 3), glm::vec3(0, 1, 0));
        program->setUniform("fogColor", glm::vec3(0, 0, 1));
        program->setUniform("fogEnabled", 0);
        program->setUniform("fogStart", 100.0f);
        program->setUniform("fogEnd", 200.0f);
        program->setUniform("sunDirection", glm::vec3(0, -1, 0));
        program->setUniform("ambientLight", 1.0f);
        program->setUniform("sunLight", 0.0f);
        program->setUniform("verticalAmbientLight", 0.0f);
        program->setUniform("alpha", 1.0f);
    }

    void lookFrom(const glm::vec3& eye, const glm::vec3& up) {
        // The far plane at 10 keeps a block 2.5 to 3.5 away inside the depth range. The projection
        // and view go to the program as a single product.
        const glm::mat4 projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        const glm::mat4 view = glm::lookAt(eye, glm::vec3(0, 0, 0), up);
        program->setUniform("projection", projection * view);
        program->setUniform("cameraPos", eye);
    }

    // The clear runs before every flush, so each read-back holds only this draw's instances.
    void draw(const std::vector<VoxelInstance>& instances) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        batch.instances = instances;
        batch.flush(cubeVao);
        pixels = target.readRgb();
    }

    // The pixel whose centre is at (x, y) in normalised device coordinates.
    std::array<int, 3> at(float x, float y) const {
        // x = 0.9 on a 32-pixel target gives (1.9 × 0.5 × 32) = 30.4, which becomes column 30.
        const int column = static_cast<int>((x + 1.0f) * 0.5f * target.width());
        const int row = static_cast<int>((y + 1.0f) * 0.5f * target.height());
        const std::size_t i = (static_cast<std::size_t>(row) * target.width() + column) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    // The loose bounds allow for rounding and filtering at the block's edges.
    static bool isRed(const std::array<int, 3>& p) { return p[0] > 150 && p[1] < 40 && p[2] < 40; }
    static bool isBlack(const std::array<int, 3>& p) { return p[0] < 10 && p[1] < 10 && p[2] < 10; }

    // Members are built in declaration order, so the context is created before the target, the
    // program and the GL objects.
    GlContext context{64, 64};
    OffscreenTarget target{32, 32};
    std::unique_ptr<Gl::Program> program =
        Mossgrid::Client::loadVoxelProgram(Mossgrid::Test::shadersDirectory());
    Gl::VertexArray cubeVao;
    Gl::Buffer cubeVbo;
    Mossgrid::Client::VoxelBatch batch;
    std::vector<std::uint8_t> pixels;
};

TEST_F(VoxelShader, RedInstanceCoversItsBlockAndNothingElse) {
    // One block at the origin covers [-0.5, 0.5] on screen, one at (0.75, 0.75)
    // reaches the top-right corner.
    draw({redBlock()});
    int red = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const std::array<int, 3> p = {pixels[i], pixels[i + 1], pixels[i + 2]};
        // i / 3 is the pixel index, and its remainder and quotient by the width give the column
        // and row.
        const int column = static_cast<int>(i / 3) % target.width();
        const int row = static_cast<int>(i / 3) / target.width();
        // The block spans [-0.5, 0.5], which gives (−0.5 + 1) × 16 = 8 up to (0.5 + 1) × 16 = 24
        // in each direction.
        const bool inside = column >= 8 && column < 24 && row >= 8 && row < 24;
        if (inside) {
            EXPECT_TRUE(isRed(p)) << column << "," << row;
            red += isRed(p) ? 1 : 0;
        } else {
            EXPECT_TRUE(isBlack(p)) << column << "," << row;
        }
    }
    // The 16 × 16 square holds 256 pixels, and every one of them must be red.
    EXPECT_EQ(red, 16 * 16);

    VoxelInstance corner = redBlock();
    // This block covers [0.25, 1.25] on both axes, so NDC 0 (column 16) stays black and 0.9
    // (column 30) is red.
    corner.position[0] = 0.75f;
    corner.position[1] = 0.75f;
    draw({corner});
    EXPECT_TRUE(isRed(at(0.9f, 0.9f)));
    EXPECT_TRUE(isBlack(at(0.0f, 0.0f)));
    EXPECT_TRUE(isBlack(at(-0.9f, -0.9f)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VoxelShader, InstanceFieldsShapeTheBlock) {
    struct Case {
        const char* name;
        VoxelInstance instance = redBlock();
        std::vector<std::pair<float, float>> red;
        std::vector<std::pair<float, float>> black;
    };
    VoxelInstance low = redBlock(); // the top lowered to a quarter of the block: y from -0.5 to -0.25
    std::fill(std::begin(low.cornerHeights), std::end(low.cornerHeights), 0.25f);
    VoxelInstance slope = redBlock(); // left corners full, right corners empty
    slope.cornerHeights[0] = slope.cornerHeights[3] = 1.0f;
    slope.cornerHeights[1] = slope.cornerHeights[2] = 0.0f;
    VoxelInstance narrow = redBlock(); // x from -0.25 to 0.25
    narrow.horizontalScale = 0.5f;
    VoxelInstance allHidden = redBlock();
    // 63 sets bits 0 to 5, one for each cube face, so no face is drawn and the whole picture stays
    // black.
    allHidden.hiddenFaces = 63.0f;
    const Case cases[] = {
        {"full block", redBlock(), {{0.0f, 0.0f}, {-0.45f, 0.45f}}, {{0.0f, 0.6f}, {0.6f, 0.0f}}},
        {"lowered top", low, {{0.0f, -0.4f}}, {{0.0f, -0.1f}, {0.0f, 0.4f}}},
        {"sloped top", slope, {{-0.4f, 0.2f}, {0.4f, -0.45f}}, {{0.4f, 0.4f}, {-0.4f, 0.6f}}},
        {"narrow", narrow, {{0.0f, 0.0f}, {0.0f, 0.45f}}, {{-0.4f, 0.0f}, {0.4f, 0.0f}}},
        {"all faces hidden", allHidden, {}, {{0.0f, 0.0f}, {-0.45f, 0.45f}}},
    };
    for (const Case& c : cases) {
        draw({c.instance});
        for (const auto& [x, y] : c.red) {
            EXPECT_TRUE(isRed(at(x, y))) << c.name << " at " << x << "," << y;
        }
        for (const auto& [x, y] : c.black) {
            EXPECT_TRUE(isBlack(at(x, y))) << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(VoxelShader, HiddenFacesAreMatchedByTheirNormals) {
    // Looking at each face from outside with only one face left: the face
    // towards the camera is 2.5 away and drawn red, the far one 3.5 away and
    // drawn in the fog's blue.
    struct Face {
        // bit hides the face whose outward normal is outward, and opposite is the bit of the face
        // across the cube.
        int bit;
        int opposite;
        glm::vec3 outward;
        glm::vec3 up;
    };
    // The ±y views use z as up, because an up vector parallel to the viewing direction gives
    // glm::lookAt no valid basis.
    const Face faces[] = {
        {0, 1, {-1, 0, 0}, {0, 1, 0}}, {1, 0, {1, 0, 0}, {0, 1, 0}},  {2, 3, {0, -1, 0}, {0, 0, 1}},
        {3, 2, {0, 1, 0}, {0, 0, 1}},  {4, 5, {0, 0, -1}, {0, 1, 0}}, {5, 4, {0, 0, 1}, {0, 1, 0}},
    };
    program->setUniform("fogEnabled", 1);
    program->setUniform("fogStart", 3.0f);
    // Fog runs from 3 to 3.01 and acts almost as a step: the near face at 2.5 gets no fog and the
    // far face at 3.5 is fully fogged.
    program->setUniform("fogEnd", 3.01f);
    for (const Face& face : faces) {
        lookFrom(face.outward * 3.0f, face.up);
        VoxelInstance nearOnly = redBlock();
        // For bit 5 the value is 63 & ~32 = 31, which hides every face except +z.
        nearOnly.hiddenFaces = static_cast<float>(63 & ~(1 << face.bit));
        draw({nearOnly});
        EXPECT_TRUE(isRed(at(0.0f, 0.0f))) << "face bit " << face.bit;
        VoxelInstance farOnly = redBlock();
        farOnly.hiddenFaces = static_cast<float>(63 & ~(1 << face.opposite));
        draw({farOnly});
        const auto p = at(0.0f, 0.0f);
        // Only the far face is drawn here, so the centre pixel shows the pure fog colour (0, 0,
        // 1).
        EXPECT_TRUE(p[0] < 10 && p[1] < 10 && p[2] > 200) << "face bit " << face.opposite;
    }
}

TEST_F(VoxelShader, LightFogAndOpacity) {
    // The face towards the camera has the normal +z and lies 2.5 from it.
    using Set = std::function<void(Gl::Program&)>;
    struct Case {
        const char* name;
        Set set;
        float opacity;
        std::array<int, 3> expected;
    };
    // With the defaults alone, the +z face is lit only by ambient light at 1.
    const Set noChange = [](Gl::Program&) {};
    Case cases[] = {
        {"ambient only", noChange, 1.0f, {255, 0, 0}},
        {"half ambient", [](Gl::Program& p) { p.setUniform("ambientLight", 0.5f); }, 1.0f, {128, 0, 0}},
        {"sun shining on the face",
         [](Gl::Program& p) {
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("sunLight", 0.5f);
             // The direction points along −z, against the face's +z normal. Sun 0.5 then gives 255
             // × 0.5 ≈ 128.
             p.setUniform("sunDirection", glm::vec3(0, 0, -2));
         },
         1.0f,
         {128, 0, 0}},
        {"sun behind the face",
         [](Gl::Program& p) {
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("sunLight", 1.0f);
             p.setUniform("sunDirection", glm::vec3(0, 0, 1));
         },
         1.0f,
         {0, 0, 0}},
        {"light from above misses a side face",
         [](Gl::Program& p) {
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("verticalAmbientLight", 1.0f);
         },
         1.0f,
         {0, 0, 0}},
        {"light from above on the top face",
         [&](Gl::Program& p) {
             // The capture by reference lets this case move the fixture's camera above the block;
             // the +y face is then the one 2.5 away.
             lookFrom(glm::vec3(0, 3, 0), glm::vec3(0, 0, 1));
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("verticalAmbientLight", 0.5f);
         },
         1.0f,
         {128, 0, 0}},
        {"no light from above on the bottom face",
         [&](Gl::Program& p) {
             lookFrom(glm::vec3(0, -3, 0), glm::vec3(0, 0, 1));
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("verticalAmbientLight", 1.0f);
         },
         1.0f,
         {0, 0, 0}},
        {"fog complete before the block",
         [](Gl::Program& p) {
             p.setUniform("fogEnabled", 1);
             p.setUniform("fogStart", 0.5f);
             p.setUniform("fogEnd", 1.0f);
         },
         1.0f,
         {0, 0, 255}},
        {"fog halfway",
         [](Gl::Program& p) {
             // The face at 2.5 lies midway between 2 and 3, so red and blue mix half and half:
             // (128, 0, 128).
             p.setUniform("fogEnabled", 1);
             p.setUniform("fogStart", 2.0f);
             p.setUniform("fogEnd", 3.0f);
         },
         1.0f,
         {128, 0, 128}},
        {"fog configured but off",
         [](Gl::Program& p) {
             p.setUniform("fogStart", 0.5f);
             p.setUniform("fogEnd", 1.0f);
         },
         1.0f,
         {255, 0, 0}},
        {"preview alpha times opacity, blended over black",
         [](Gl::Program& p) { p.setUniform("alpha", 0.5f); },
         0.5f,
         {64, 0, 0}},
    };
    // This blend function sets out = src × α + dst × (1 − α). Over black, alpha 0.5 × opacity 0.5
    // = 0.25 gives 255 × 0.25 ≈ 64.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Case& c : cases) {
        // Earlier cases leave their uniforms and camera behind, so each case starts from the
        // defaults again.
        setDefaultUniforms();
        c.set(*program);
        VoxelInstance instance = redBlock();
        instance.opacity = c.opacity;
        // Only the faces towards the camera (+z, +y from above, -y from
        // below), so that nothing blends twice.
        instance.hiddenFaces = 63.0f - 32.0f - 8.0f - 4.0f;
        // hiddenFaces 19 keeps bits 0, 1 and 4 (−x, +x, −z) hidden. Blending is on only for this
        // draw, so the other tests run without it.
        glEnable(GL_BLEND);
        draw({instance});
        glDisable(GL_BLEND);
        const auto p = at(0.0f, 0.0f);
        for (int channel = 0; channel < 3; ++channel) {
            // The tolerance of 3 allows for rounding, for example 127.5 read back as 127 or 128.
            EXPECT_NEAR(p[channel], c.expected[channel], 3) << c.name << ", channel " << channel;
        }
    }
    // Any GL error raised by the cases above stays in the error flag until this call reads it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
