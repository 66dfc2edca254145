#pragma once

// The sky pass: the star field, the sun and the moon as point sprites at
// infinity, and the weather's clouds as instanced billboard puffs. Drawn first
// in the world pass, right after the frame is cleared with the sky colour and
// before any block, so that everything else covers it.

#include "client/gl/Buffer.h"
#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"
#include "client/render/SkyContent.h"
#include "client/render/SkyEnvironment.h"
#include "client/render/SkyFrame.h"
#include "net/EnvironmentMessages.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Mossgrid::Client {

class SkyRenderer {
public:
    // Loads the star, celestial and cloud programs from `shadersDirectory`
    // (the "shaders" directory below the configured resources path) and
    // uploads the fixed star field and puffs. Needs the client's context
    // current; throws the Gl wrapper's errors when a program cannot be built.
    explicit SkyRenderer(const std::filesystem::path& shadersDirectory);
    SkyRenderer(const SkyRenderer&) = delete;
    SkyRenderer& operator=(const SkyRenderer&) = delete;

    // Draws stars, sun, moon and the clouds within reach. Leaves blending off,
    // depth writes on, the depth test on and program point size off; writes
    // no depth, so blocks drawn afterwards cover the sky.
    void draw(const SkyEnvironment& env, const Net::WeatherUpdate& weather, const glm::mat4& projection,
              const glm::mat4& view, const glm::vec3& cameraPosition);

    // The parts of `draw`, which sets up the blending and point-size state
    // they rely on. `skyProjectionView` is the rotation-only matrix.
    void drawCelestialBody(const CelestialBody& body, const glm::mat4& skyProjectionView);
    void drawClouds(const SkyEnvironment& env, const Net::WeatherUpdate& weather,
                    const glm::mat4& projectionView, const glm::mat4& view, const glm::vec3& cameraPosition);

private:
    // Declared in construction order; the GL objects go in reverse.
    Gl::VertexArray m_starVao;
    Gl::Buffer m_starVbo;
    std::unique_ptr<Gl::Program> m_starProgram;
    std::vector<Star> m_stars;
    Gl::VertexArray m_celestialVao;
    Gl::Buffer m_celestialVbo;
    std::unique_ptr<Gl::Program> m_celestialProgram;
    Gl::VertexArray m_cloudVao;
    Gl::Buffer m_cloudQuadVbo;
    Gl::Buffer m_cloudPuffVbo;
    std::unique_ptr<Gl::Program> m_cloudProgram;
    std::vector<CloudPuff> m_cloudPuffs;
};

} // namespace Mossgrid::Client
