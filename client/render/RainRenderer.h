#pragma once

// Falling rain around the camera, only where the server's clouds rain: the
// drop pool is stepped and drawn in one call, the last step of the world
// pass, blended over everything drawn before it.

#include "client/gl/Buffer.h"
#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"
#include "client/render/RainPool.h"
#include "core/World.h"
#include "net/EnvironmentMessages.h"

#include <filesystem>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Mossgrid::Client {

class RainRenderer {
public:
    // Loads the rain program from `shadersDirectory` (the "shaders" directory
    // below the configured resources path) and uploads the drop template.
    // Needs the client's context current; throws the Gl wrapper's errors when
    // the program cannot be built.
    explicit RainRenderer(const std::filesystem::path& shadersDirectory);
    RainRenderer(const RainRenderer&) = delete;
    RainRenderer& operator=(const RainRenderer&) = delete;

    // Steps the pool by `frameTime` seconds under `weather` and draws the live
    // drops as streaks blended over the frame, tested against the depth buffer
    // but not writing it. Leaves blending off and depth writes on; the depth
    // test is not touched. `visibility` fades the rain (1 in the open air).
    void draw(const Net::WeatherUpdate& weather, const World& world, const glm::mat4& projectionView,
              const glm::vec3& cameraPosition, double frameTime, bool fogEnabled, float fogStart,
              float fogEnd, const glm::vec3& fogColor, float visibility);

    const RainPool& pool() const { return m_pool; }

private:
    // Declared in construction order; the GL objects go in reverse.
    Gl::VertexArray m_vao;
    Gl::Buffer m_templateVbo;
    Gl::Buffer m_instanceVbo;
    std::unique_ptr<Gl::Program> m_program;
    RainPool m_pool;
};

} // namespace Mossgrid::Client
