/*
 * Exercises the GL wrappers and program loaders on a live context. Shader sources are written into
 * a temporary directory and loaded through loadProgram, and errors are compared, as text, with
 * what the driver itself logs for the same sources. Some GLEW entry points are swapped for
 * versions that hide the log, to show that failure is judged by status alone. The wrappers'
 * ownership of GL names is checked, and the crosshair and underwater overlay are drawn into
 * offscreen targets whose pixels are read back.
 */
#include "client/gl/Buffer.h"
#include "client/gl/Crosshair.h"
#include "client/gl/GlErrorException.h"
#include "client/gl/Program.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/ReadFile.h"
#include "client/gl/Shader.h"
#include "client/gl/VertexArray.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Mesa's shader cache skips the compiler for a source it has seen, and with it
// the log that these tests compare.
const bool noShaderCache = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;
using Mossgrid::Test::TempDir;
namespace Client = Mossgrid::Client;

// The vertex shader passes its position on as the colour; this good pair is the working half
// whenever a test breaks the other shader.
const char* const validVertex = "#version 330 core\n"
                                "layout(location = 0) in vec3 position;\n"
                                "out vec3 shade;\n"
                                "void main() { shade = position; gl_Position = vec4(position, 1.0); }\n";
const char* const validFragment = "#version 330 core\n"
                                  "in vec3 shade;\n"
                                  "out vec4 outColor;\n"
                                  "void main() { outColor = vec4(shade, 1.0); }\n";

// What the driver itself says about a source, to compare with the message of
// the wrapper's exception.
std::string driverCompileLog(GLenum type, const std::string& source) {
    // Compiles the source with raw GL calls, bypassing the wrapper, and returns the info log. An
    // empty source or an absent log gives "".
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // One zero byte more than the reported length, so data() is a terminated string even when the
    // length is 0.
    std::vector<GLchar> log(static_cast<std::size_t>(length) + 1, 0);
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    }
    glDeleteShader(shader);
    return log.data();
}

// Compiles both sources with raw GL calls, attaches them, links and returns the program's info
// log, bypassing the wrapper.
std::string driverLinkLog(const std::string& vertex, const std::string& fragment) {
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] :
         {std::pair{GL_VERTEX_SHADER, &vertex}, {GL_FRAGMENT_SHADER, &fragment}}) {
        const GLuint shader = glCreateShader(type);
        const GLchar* text = source->c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only flags it; GL frees it once the program is deleted
        // below.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<GLchar> log(static_cast<std::size_t>(length) + 1, 0);
    if (length > 0) {
        glGetProgramInfoLog(program, length, nullptr, log.data());
    }
    glDeleteProgram(program);
    return log.data();
}

// Returns the what() of a GlErrorException thrown by the action; other exception types propagate.
// "(nothing thrown)" never matches any message the tests expect.
std::string exceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Gl::GlErrorException& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

class GlProgram : public ::testing::Test {
protected:
    void writeShaders(const std::string& vertex, const std::string& fragment) {
        TempDir::writeFile(dir / "test-vertex.glsl", vertex);
        TempDir::writeFile(dir / "test-fragment.glsl", fragment);
    }
    // Always loads the two fixed file names that writeShaders fills.
    std::unique_ptr<Gl::Program> load() {
        return Client::loadProgram(dir / "test-vertex.glsl", dir / "test-fragment.glsl");
    }

    // Each test gets a fresh 64 x 64 context; members are built in declaration order, so the
    // context exists before the temp directory.
    GlContext context{64, 64};
    TempDir dir;
};

TEST_F(GlProgram, TheClientsFourProgramsLinkCleanlyFromTheProjectShaders) {
    using Loader = std::unique_ptr<Gl::Program> (*)(const std::filesystem::path&);
    for (Loader loader : {&Client::loadWorldProgram, &Client::loadOsdProgram, &Client::loadVoxelProgram,
                          &Client::loadUnderwaterOverlayProgram}) {
        const auto program = loader(Mossgrid::Test::shadersDirectory());
        ASSERT_TRUE(program);
        EXPECT_TRUE(program->linked);
        EXPECT_TRUE(glIsProgram(program->id));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlProgram, MissingShaderFileNamesThePath) {
    // The vertex shader is read first.
    const std::string expected = "Cannot read file '" + (dir / "osd-vertex.glsl").string() + "'";
    EXPECT_EQ(exceptionText([&] { Client::loadOsdProgram(dir.path()); }), expected);
    EXPECT_EQ(exceptionText([&] { Gl::readFile((dir / "osd-vertex.glsl").string()); }), expected);

    // With the vertex file present, the failure moves to the fragment file.
    TempDir::writeFile(dir / "osd-vertex.glsl", validVertex);
    EXPECT_EQ(exceptionText([&] { Client::loadOsdProgram(dir.path()); }),
              "Cannot read file '" + (dir / "osd-fragment.glsl").string() + "'");
}

TEST_F(GlProgram, CompilerLogBecomesTheMessage) {
    // A syntax error, an empty file, and a warning on an otherwise good shader:
    // any log is a failure.
    const std::string sources[] = {
        "#version 330 core\nvoid main() { gl_Position = vec4(0.0) }\n",
        "",
        "#version 330 core\n#extension GL_ARB_no_such_extension : warn\n"
        "void main() { gl_Position = vec4(0.0); }\n",
    };
    for (const std::string& source : sources) {
        const std::string log = driverCompileLog(GL_VERTEX_SHADER, source);
        // Each source must really produce a driver log, or the comparison below would not test log
        // forwarding.
        ASSERT_FALSE(log.empty()) << source;
        writeShaders(source, validFragment);
        // The exception's text must equal the driver's log byte for byte.
        EXPECT_EQ(exceptionText([&] { load(); }), log) << source;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlProgram, LinkerLogBecomesTheMessage) {
    // A fragment shader without main (an error), and one that reads a value
    // the vertex shader never writes (a warning on Mesa: any log is a failure).
    const std::string fragments[] = {
        "#version 330 core\nout vec4 outColor;\nvoid paint() { outColor = vec4(1.0); }\n",
        validFragment,
    };
    // This vertex shader declares no shade output, which is what makes validFragment produce a
    // link warning.
    const std::string vertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    for (const std::string& fragment : fragments) {
        writeShaders(vertex, fragment);
        const std::string message = exceptionText([&] { load(); });
        EXPECT_EQ(message, driverLinkLog(vertex, fragment)) << fragment;
        // Rules out both sides being empty, which would make the equality above pass trivially.
        EXPECT_NE(message, "") << fragment;
    }
}

// A driver that fails without a word: the status alone must still fail the
// shader or the program.
GLint hideLogLength = 0;
// The real GLEW entry points, kept so the silent versions can forward to them and the test can
// restore them.
PFNGLGETSHADERIVPROC realGetShaderiv = nullptr;
PFNGLGETPROGRAMIVPROC realGetProgramiv = nullptr;

// Forwards the query, then overwrites only the log length with hideLogLength, so the wrapper sees
// no usable log and must rely on the compile status.
void GLAPIENTRY silentGetShaderiv(GLuint shader, GLenum name, GLint* value) {
    realGetShaderiv(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH) {
        *value = hideLogLength;
    }
}

void GLAPIENTRY silentGetProgramiv(GLuint program, GLenum name, GLint* value) {
    realGetProgramiv(program, name, value);
    if (name == GL_INFO_LOG_LENGTH) {
        *value = hideLogLength;
    }
}

TEST_F(GlProgram, FailureWithoutLogStillFails) {
    // GLEW's function pointers are globals, so swapping them routes every shader and program query
    // made by the wrapper through the silent versions until they are restored at the end.
    realGetShaderiv = __glewGetShaderiv;
    realGetProgramiv = __glewGetProgramiv;
    __glewGetShaderiv = &silentGetShaderiv;
    __glewGetProgramiv = &silentGetProgramiv;

    // 0: no log at all; 1: the length some drivers give for an empty log.
    for (GLint length : {0, 1}) {
        hideLogLength = length;
        writeShaders("#version 330 core\nvoid main() { gl_Position = vec4(0.0) }\n", validFragment);
        // With no log, the compile failure is reported by the shader's path alone.
        EXPECT_EQ(exceptionText([&] { load(); }),
                  "Cannot compile shader '" + (dir / "test-vertex.glsl").string() + "'");
        writeShaders(validVertex,
                     "#version 330 core\nout vec4 outColor;\nvoid paint() { outColor = vec4(1.0); }\n");
        EXPECT_EQ(exceptionText([&] { load(); }), "Cannot link program");
        writeShaders(validVertex, validFragment);
        // A good pair still links with the log hidden, so success depends on the status and not on
        // the log length.
        EXPECT_TRUE(load()->linked);
    }

    __glewGetShaderiv = realGetShaderiv;
    __glewGetProgramiv = realGetProgramiv;
}

TEST_F(GlProgram, UnknownUniformsAreIgnored) {
    writeShaders(validVertex, validFragment);
    const auto program = load();
    // glUniform acts on the current program, so the program is made current before the setters
    // run.
    program->use();
    program->setUniform("missing", glm::mat4(1.0f));
    program->setUniform("missing", glm::vec3(1.0f));
    program->setUniform("missing", 1);
    program->setUniform("missing", 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each wrapper creates one GL name when built and deletes it when it leaves scope; after the block
// none of the names is valid.
TEST_F(GlProgram, EachWrapperOwnsOneNameUntilItGoes) {
    GLuint buffers[2];
    GLuint vertexArray = 0;
    GLuint program = 0;
    GLuint shader = 0;
    {
        Gl::Buffer first;
        Gl::Buffer second;
        buffers[0] = first.id;
        buffers[1] = second.id;
        EXPECT_NE(first.id, 0u);
        EXPECT_NE(first.id, second.id);
        // A generated buffer name only becomes a buffer object on its first bind, so binding both
        // makes the glIsBuffer checks meaningful.
        glBindBuffer(GL_ARRAY_BUFFER, first.id);
        glBindBuffer(GL_ARRAY_BUFFER, second.id);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_TRUE(glIsBuffer(first.id));

        Gl::VertexArray array;
        vertexArray = array.id;
        {
            Gl::VertexArrayBinder binder(array);
            GLint bound = 0;
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), array.id);
            // Whatever is bound inside, leaving the scope binds none.
            Gl::VertexArray other;
            // other is destroyed first, in reverse declaration order, and then the binder's end
            // binds 0 regardless of what is bound.
            glBindVertexArray(other.id);
        }
        // Starts at -1 so a query that wrote nothing cannot pass as 0.
        GLint bound = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_TRUE(glIsVertexArray(array.id));

        TempDir::writeFile(dir / "shader.glsl", validVertex);
        const Gl::Shader vertex((dir / "shader.glsl").string(), GL_VERTEX_SHADER);
        shader = vertex.id;
        EXPECT_EQ(vertex.type, static_cast<GLenum>(GL_VERTEX_SHADER));
        EXPECT_EQ(vertex.path, (dir / "shader.glsl").string());
        Gl::Program linked;
        program = linked.id;
        // A default-built Program exists as a name but is not linked.
        EXPECT_FALSE(linked.linked);
        EXPECT_TRUE(glIsShader(vertex.id));
        EXPECT_TRUE(glIsProgram(linked.id));
    }
    EXPECT_FALSE(glIsBuffer(buffers[0]));
    EXPECT_FALSE(glIsBuffer(buffers[1]));
    EXPECT_FALSE(glIsVertexArray(vertexArray));
    EXPECT_FALSE(glIsShader(shader));
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Lit pixels (any channel above `threshold`) as (x, y), bottom row first.
std::vector<std::pair<int, int>> litPixels(const OffscreenTarget& target, int threshold = 40) {
    const auto pixels = target.readRgb();
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            // Row-major RGB: in a 400-wide target, pixel (200, 200) starts at (200 * 400 + 200) *
            // 3 = 240600.
            const std::size_t i = (static_cast<std::size_t>(y) * target.width() + x) * 3;
            if (pixels[i] > threshold || pixels[i + 1] > threshold || pixels[i + 2] > threshold) {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

TEST_F(GlProgram, CrosshairDrawsSmallLinesAtTheCentreWithTheOsdProgram) {
    OffscreenTarget target(400, 400);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const auto osd = Client::loadOsdProgram(Mossgrid::Test::shadersDirectory());
    const Client::Crosshair crosshair;
    Client::drawCrosshair(*osd, crosshair);
    glBindVertexArray(0);

    // Arms of 0.01 (2 px) sideways and 0.017 / 0.018 (about 3.5 px) up and down.
    const auto lit = litPixels(target);
    ASSERT_GE(lit.size(), 4u);
    bool above = false;
    bool below = false;
    for (const auto& [x, y] : lit) {
        // The centre of a 400 x 400 target is (200, 200); 3 px sideways and 5 px up or down leave
        // a margin over the 2 px and 3.5 px arms.
        EXPECT_LE(std::abs(x - 200), 3) << x << "," << y;
        EXPECT_LE(std::abs(y - 200), 5) << x << "," << y;
        // Lit rows must lie more than one pixel above and below the centre, so the vertical arm
        // reaches both ways.
        above = above || y > 201;
        below = below || y < 199;
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlProgram, UnderwaterOverlayTintsTheWholeTarget) {
    OffscreenTarget target(16, 12);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto overlay = Client::loadUnderwaterOverlayProgram(Mossgrid::Test::shadersDirectory());
    // No vertex attributes are fed: the three vertices get their positions inside the overlay's
    // vertex shader, but core profile still needs a bound vertex array to draw.
    const Gl::VertexArray empty;
    overlay->use();
    overlay->setUniform("tintColor", glm::vec3(0.025f, 0.26f, 0.34f));
    overlay->setUniform("opacity", 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth testing off, the overlay covers every pixel whatever the depth buffer holds.
    glDisable(GL_DEPTH_TEST);
    {
        Gl::VertexArrayBinder binder(empty);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);

    // Half of (6, 66, 87) over black, on every pixel, corners included.
    const auto pixels = target.readRgb();
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        // Tint (0.025, 0.26, 0.34) * 255 is about (6, 66, 87); blended with alpha 0.5 over black,
        // that gives about (3, 33, 43), within 2.
        EXPECT_NEAR(pixels[i], 3, 2) << i / 3;
        EXPECT_NEAR(pixels[i + 1], 33, 2) << i / 3;
        EXPECT_NEAR(pixels[i + 2], 43, 2) << i / 3;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
