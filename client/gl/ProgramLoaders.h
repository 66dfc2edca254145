#pragma once

#include "client/gl/Program.h"

#include <filesystem>
#include <memory>

namespace Mossgrid::Client {

// Builds a linked program from a vertex and a fragment shader file. Throws
// Gl::GlErrorException (file not readable, compile or link failure); nothing
// is left behind then.
std::unique_ptr<Gl::Program> loadProgram(const std::filesystem::path& vertexShader,
                                         const std::filesystem::path& fragmentShader);

// The client's own programs, from their files in `shadersDirectory` (the
// "shaders" directory below the configured resources path):
//   world               world-vertex.glsl, world-fragment.glsl
//   osd                 osd-vertex.glsl, osd-fragment.glsl
//   voxel               voxel-vertex.glsl, voxel-fragment.glsl
//   underwater overlay  underwater-overlay-vertex.glsl, underwater-overlay-fragment.glsl
std::unique_ptr<Gl::Program> loadWorldProgram(const std::filesystem::path& shadersDirectory);
std::unique_ptr<Gl::Program> loadOsdProgram(const std::filesystem::path& shadersDirectory);
std::unique_ptr<Gl::Program> loadVoxelProgram(const std::filesystem::path& shadersDirectory);
std::unique_ptr<Gl::Program> loadUnderwaterOverlayProgram(const std::filesystem::path& shadersDirectory);

} // namespace Mossgrid::Client
