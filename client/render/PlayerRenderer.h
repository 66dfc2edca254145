#pragma once

// The other players of a networked game, drawn as blocky figures: every box
// of every avatar is one instance of the unit cube, all of them in a single
// instanced call. Drawn inside the world pass after the opaque blocks, with
// the depth test on and blending off as that pass leaves them.

#include "client/gl/Buffer.h"
#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"
#include "client/render/AvatarModel.h"
#include "client/render/AvatarPose.h"

#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Mossgrid::Client {

class PlayerRenderer {
public:
    // Loads the player program from `shadersDirectory` (the "shaders"
    // directory below the configured resources path) and uploads the cube.
    // Needs the client's context current; throws the Gl wrapper's errors when
    // the program cannot be built.
    explicit PlayerRenderer(const std::filesystem::path& shadersDirectory);
    PlayerRenderer(const PlayerRenderer&) = delete;
    PlayerRenderer& operator=(const PlayerRenderer&) = delete;

    // Builds the boxes of every pose (in list order) and draws them lit by the
    // frame's environment and fogged like the blocks. Changes no blending or
    // depth state; the vertex array and the array buffer are unbound after.
    // An empty list draws nothing.
    void draw(std::span<const AvatarPose> poses, const glm::mat4& projectionView,
              const glm::vec3& cameraPosition, bool fogEnabled, float fogStart, float fogEnd,
              const glm::vec3& fogColor, const glm::vec3& sunDirection, float ambientLight, float sunLight,
              float verticalAmbientLight);

    // The boxes of the last draw.
    const std::vector<AvatarPartInstance>& instances() const { return m_instances; }

private:
    // Declared in construction order; the GL objects go in reverse.
    Gl::VertexArray m_vao;
    Gl::Buffer m_meshVbo;
    Gl::Buffer m_instanceVbo;
    std::unique_ptr<Gl::Program> m_program;
    std::vector<AvatarPartInstance> m_instances;
};

} // namespace Mossgrid::Client
