/*
 * Builds linked GL programs from pairs of shader files. loadProgram compiles the vertex shader and
 * then the fragment shader, attaches each one and links the program. The named loaders derive both
 * file names from one stem inside a shaders directory.
 */
#include "client/gl/ProgramLoaders.h"

#include "client/gl/Shader.h"

namespace Mossgrid::Client {

namespace {

std::unique_ptr<Gl::Program> loadNamedProgram(const std::filesystem::path& shadersDirectory,
                                              const char* name) {
    // For the stem "osd" this gives osd-vertex.glsl and osd-fragment.glsl inside shadersDirectory.
    const std::string stem = name;
    return loadProgram(shadersDirectory / (stem + "-vertex.glsl"),
                       shadersDirectory / (stem + "-fragment.glsl"));
}

} // namespace

std::unique_ptr<Gl::Program> loadProgram(const std::filesystem::path& vertexShader,
                                         const std::filesystem::path& fragmentShader) {
    // A unique_ptr owns the program from the start, so a throw from either shader or from link
    // deletes the program as well.
    auto program = std::make_unique<Gl::Program>();
    {
        // The shaders stay alive inside GL while attached; the objects can go.
        const Gl::Shader vertex(vertexShader.string(), GL_VERTEX_SHADER);
        program->attach(vertex);
        const Gl::Shader fragment(fragmentShader.string(), GL_FRAGMENT_SHADER);
        program->attach(fragment);
    }
    // Linking comes after both Shader objects are destroyed, because attached shaders stay alive
    // inside GL.
    program->link();
    return program;
}

std::unique_ptr<Gl::Program> loadWorldProgram(const std::filesystem::path& shadersDirectory) {
    return loadNamedProgram(shadersDirectory, "world");
}

std::unique_ptr<Gl::Program> loadOsdProgram(const std::filesystem::path& shadersDirectory) {
    return loadNamedProgram(shadersDirectory, "osd");
}

std::unique_ptr<Gl::Program> loadVoxelProgram(const std::filesystem::path& shadersDirectory) {
    return loadNamedProgram(shadersDirectory, "voxel");
}

std::unique_ptr<Gl::Program> loadUnderwaterOverlayProgram(const std::filesystem::path& shadersDirectory) {
    return loadNamedProgram(shadersDirectory, "underwater-overlay");
}

} // namespace Mossgrid::Client
