#include "client/gl/Buffer.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/VertexArray.h"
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

// The instance record as the voxel vertex array reads it (52 bytes).
struct Instance {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float color[3] = {1.0f, 0.0f, 0.0f};
    float cornerHeights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    float hiddenFaces = 0.0f;
    float horizontalScale = 1.0f;
};
static_assert(sizeof(Instance) == 52);

// The unit cube, face by face (-z, +z, -x, +x, -y, +y): position and normal.
std::vector<float> cubeVertices() {
    struct Face {
        float normal[3];
        float corners[6][3];
    };
    const Face faces[] = {
        {{0, 0, -1},
         {{-.5f, -.5f, -.5f},
          {.5f, -.5f, -.5f},
          {.5f, .5f, -.5f},
          {.5f, .5f, -.5f},
          {-.5f, .5f, -.5f},
          {-.5f, -.5f, -.5f}}},
        {{0, 0, 1},
         {{-.5f, -.5f, .5f},
          {.5f, -.5f, .5f},
          {.5f, .5f, .5f},
          {.5f, .5f, .5f},
          {-.5f, .5f, .5f},
          {-.5f, -.5f, .5f}}},
        {{-1, 0, 0},
         {{-.5f, .5f, .5f},
          {-.5f, .5f, -.5f},
          {-.5f, -.5f, -.5f},
          {-.5f, -.5f, -.5f},
          {-.5f, -.5f, .5f},
          {-.5f, .5f, .5f}}},
        {{1, 0, 0},
         {{.5f, .5f, .5f},
          {.5f, .5f, -.5f},
          {.5f, -.5f, -.5f},
          {.5f, -.5f, -.5f},
          {.5f, -.5f, .5f},
          {.5f, .5f, .5f}}},
        {{0, -1, 0},
         {{-.5f, -.5f, -.5f},
          {.5f, -.5f, -.5f},
          {.5f, -.5f, .5f},
          {.5f, -.5f, .5f},
          {-.5f, -.5f, .5f},
          {-.5f, -.5f, -.5f}}},
        {{0, 1, 0},
         {{-.5f, .5f, -.5f},
          {.5f, .5f, -.5f},
          {.5f, .5f, .5f},
          {.5f, .5f, .5f},
          {-.5f, .5f, .5f},
          {-.5f, .5f, -.5f}}},
    };
    std::vector<float> data;
    for (const Face& face : faces) {
        for (const auto& corner : face.corners) {
            data.insert(data.end(), corner, corner + 3);
            data.insert(data.end(), face.normal, face.normal + 3);
        }
    }
    return data;
}

// The voxel pass in miniature: the client's vertex array layout (cube
// attributes 0 and 3, instance attributes 1, 2, 4, 5, 6, 7), the voxel program
// and a camera at (0, 0, 3) looking at the origin through an orthographic
// projection of [-1, 1] in x and y, into a 32 × 32 target cleared to black.
class VoxelShader : public ::testing::Test {
protected:
    VoxelShader() {
        const auto vertices = cubeVertices();
        Gl::VertexArrayBinder binder(cubeVao);
        glBindBuffer(GL_ARRAY_BUFFER, cubeVbo.id);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                     vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.id);
        const std::array<std::pair<GLuint, GLint>, 6> instanceAttributes = {
            {{1, 3}, {2, 3}, {4, 4}, {5, 1}, {6, 1}, {7, 1}}};
        std::size_t offset = 0;
        for (const auto& [location, size] : instanceAttributes) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 52, reinterpret_cast<void*>(offset));
            glVertexAttribDivisor(location, 1);
            offset += static_cast<std::size_t>(size) * sizeof(float);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        setDefaultUniforms();
        glEnable(GL_DEPTH_TEST);
    }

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
        const glm::mat4 projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        const glm::mat4 view = glm::lookAt(eye, glm::vec3(0, 0, 0), up);
        program->setUniform("projection", projection * view);
        program->setUniform("cameraPos", eye);
    }

    void draw(const std::vector<Instance>& instances) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Gl::VertexArrayBinder binder(cubeVao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.id);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                     instances.data(), GL_STATIC_DRAW);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 36, static_cast<GLsizei>(instances.size()));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        pixels = target.readRgb();
    }

    // The pixel whose centre is at (x, y) in normalised device coordinates.
    std::array<int, 3> at(float x, float y) const {
        const int column = static_cast<int>((x + 1.0f) * 0.5f * target.width());
        const int row = static_cast<int>((y + 1.0f) * 0.5f * target.height());
        const std::size_t i = (static_cast<std::size_t>(row) * target.width() + column) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    static bool isRed(const std::array<int, 3>& p) { return p[0] > 150 && p[1] < 40 && p[2] < 40; }
    static bool isBlack(const std::array<int, 3>& p) { return p[0] < 10 && p[1] < 10 && p[2] < 10; }

    GlContext context{64, 64};
    OffscreenTarget target{32, 32};
    std::unique_ptr<Gl::Program> program =
        Mossgrid::Client::loadVoxelProgram(Mossgrid::Test::shadersDirectory());
    Gl::VertexArray cubeVao;
    Gl::Buffer cubeVbo;
    Gl::Buffer instanceVbo;
    std::vector<std::uint8_t> pixels;
};

TEST_F(VoxelShader, RedInstanceCoversItsBlockAndNothingElse) {
    // One block at the origin covers [-0.5, 0.5] on screen, one at (0.75, 0.75)
    // reaches the top-right corner.
    draw({Instance{}});
    int red = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const std::array<int, 3> p = {pixels[i], pixels[i + 1], pixels[i + 2]};
        const int column = static_cast<int>(i / 3) % target.width();
        const int row = static_cast<int>(i / 3) / target.width();
        const bool inside = column >= 8 && column < 24 && row >= 8 && row < 24;
        if (inside) {
            EXPECT_TRUE(isRed(p)) << column << "," << row;
            red += isRed(p) ? 1 : 0;
        } else {
            EXPECT_TRUE(isBlack(p)) << column << "," << row;
        }
    }
    EXPECT_EQ(red, 16 * 16);

    Instance corner;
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
        Instance instance;
        std::vector<std::pair<float, float>> red;
        std::vector<std::pair<float, float>> black;
    };
    Instance low; // the top lowered to a quarter of the block: y from -0.5 to -0.25
    std::fill(std::begin(low.cornerHeights), std::end(low.cornerHeights), 0.25f);
    Instance slope; // left corners full, right corners empty
    slope.cornerHeights[0] = slope.cornerHeights[3] = 1.0f;
    slope.cornerHeights[1] = slope.cornerHeights[2] = 0.0f;
    Instance narrow; // x from -0.25 to 0.25
    narrow.horizontalScale = 0.5f;
    Instance allHidden;
    allHidden.hiddenFaces = 63.0f;
    const Case cases[] = {
        {"full block", Instance{}, {{0.0f, 0.0f}, {-0.45f, 0.45f}}, {{0.0f, 0.6f}, {0.6f, 0.0f}}},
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
        int bit;
        int opposite;
        glm::vec3 outward;
        glm::vec3 up;
    };
    const Face faces[] = {
        {0, 1, {-1, 0, 0}, {0, 1, 0}}, {1, 0, {1, 0, 0}, {0, 1, 0}},  {2, 3, {0, -1, 0}, {0, 0, 1}},
        {3, 2, {0, 1, 0}, {0, 0, 1}},  {4, 5, {0, 0, -1}, {0, 1, 0}}, {5, 4, {0, 0, 1}, {0, 1, 0}},
    };
    program->setUniform("fogEnabled", 1);
    program->setUniform("fogStart", 3.0f);
    program->setUniform("fogEnd", 3.01f);
    for (const Face& face : faces) {
        lookFrom(face.outward * 3.0f, face.up);
        Instance nearOnly;
        nearOnly.hiddenFaces = static_cast<float>(63 & ~(1 << face.bit));
        draw({nearOnly});
        EXPECT_TRUE(isRed(at(0.0f, 0.0f))) << "face bit " << face.bit;
        Instance farOnly;
        farOnly.hiddenFaces = static_cast<float>(63 & ~(1 << face.opposite));
        draw({farOnly});
        const auto p = at(0.0f, 0.0f);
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
    const Set noChange = [](Gl::Program&) {};
    Case cases[] = {
        {"ambient only", noChange, 1.0f, {255, 0, 0}},
        {"half ambient", [](Gl::Program& p) { p.setUniform("ambientLight", 0.5f); }, 1.0f, {128, 0, 0}},
        {"sun shining on the face",
         [](Gl::Program& p) {
             p.setUniform("ambientLight", 0.0f);
             p.setUniform("sunLight", 0.5f);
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
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Case& c : cases) {
        setDefaultUniforms();
        c.set(*program);
        Instance instance;
        instance.opacity = c.opacity;
        // Only the faces towards the camera (+z, +y from above, -y from
        // below), so that nothing blends twice.
        instance.hiddenFaces = 63.0f - 32.0f - 8.0f - 4.0f;
        glEnable(GL_BLEND);
        draw({instance});
        glDisable(GL_BLEND);
        const auto p = at(0.0f, 0.0f);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(p[channel], c.expected[channel], 3) << c.name << ", channel " << channel;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
