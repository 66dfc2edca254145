/*
 * Owns the sky's three programs, with their vertex arrays and buffers. The constructor generates
 * the fixed stars and cloud puffs and uploads them once. The celestial buffer is only sized per
 * draw, holding one streamed position. draw then paints the frame's sky in a fixed order with
 * depth testing off: stars, then sun and moon, then clouds. The SkyEnvironment and the helpers
 * from SkyFrame decide what shows and supply its uniforms. Stars and bodies use a translation-free
 * matrix; clouds use the full projection times view.
 */
#include "client/render/SkyRenderer.h"

#include "client/gl/ProgramLoaders.h"
#include "client/render/VertexLayout.h"

#include <optional>
#include <span>
#include <string_view>

namespace Mossgrid::Client {

namespace {

// Leaves the buffer bound to GL_ARRAY_BUFFER, which is the buffer the applyVertexLayout after each
// call attaches to the current vertex array.
template <typename T> void uploadStatic(const Gl::Buffer& buffer, std::span<const T> data) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size_bytes()), data.data(), GL_STATIC_DRAW);
}

std::unique_ptr<Gl::Program> loadSkyProgram(const std::filesystem::path& shadersDirectory,
                                            std::string_view vertexFile, std::string_view fragmentFile) {
    return loadProgram(shadersDirectory / vertexFile, shadersDirectory / fragmentFile);
}

} // namespace

SkyRenderer::SkyRenderer(const std::filesystem::path& shadersDirectory) {
    m_starProgram = loadSkyProgram(shadersDirectory, starVertexShaderFile, starFragmentShaderFile);
    m_celestialProgram =
        loadSkyProgram(shadersDirectory, celestialVertexShaderFile, celestialFragmentShaderFile);
    m_cloudProgram = loadSkyProgram(shadersDirectory, cloudVertexShaderFile, cloudFragmentShaderFile);

    // The generated content is kept in members because the draw calls take their counts from
    // m_stars.size() and m_cloudPuffs.size().
    SkyContent content = generateSkyContent();
    m_stars = std::move(content.stars);
    m_cloudPuffs = std::move(content.cloudPuffs);

    {
        Gl::VertexArrayBinder binder(m_starVao);
        uploadStatic(m_starVbo, std::span<const Star>(m_stars));
        applyVertexLayout(starLayout);
    }
    {
        // The body's position is streamed per draw; the layout needs the
        // buffer bound, not its data.
        Gl::VertexArrayBinder binder(m_celestialVao);
        glBindBuffer(GL_ARRAY_BUFFER, m_celestialVbo.id);
        applyVertexLayout(celestialLayout);
    }
    {
        Gl::VertexArrayBinder binder(m_cloudVao);
        // Order matters: each layout attaches the buffer bound at that moment. So the quad layout
        // must be applied before the puff buffer is bound, or the corners would read puff data.
        uploadStatic(m_cloudQuadVbo, std::span<const float>(cloudQuadCorners));
        applyVertexLayout(cloudQuadLayout);
        uploadStatic(m_cloudPuffVbo, std::span<const CloudPuff>(m_cloudPuffs));
        applyVertexLayout(cloudPuffLayout);
    }
    // The vertex arrays keep their attached buffers, so unbinding here affects none of them.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void SkyRenderer::draw(const SkyEnvironment& env, const Net::WeatherUpdate& weather,
                       const glm::mat4& projection, const glm::mat4& view, const glm::vec3& cameraPosition) {
    // Stars, sun and moon use the rotation-only matrix so they stay at infinity; clouds sit at
    // world positions and need the full matrix.
    const glm::mat4 rotationOnly = skyProjectionView(projection, view);
    const glm::mat4 full = projection * view;

    // With depth testing off, later draws cover earlier ones, so the call order (stars, bodies,
    // clouds) sets the layering. For example, a cloud is painted over the moon.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Lets the vertex shaders set each point's size, as the stars and the sun and moon sprites are
    // drawn as points.
    glEnable(GL_PROGRAM_POINT_SIZE);

    if (isSkyVisible(env.starVisibility)) {
        m_starProgram->use();
        m_starProgram->setUniform("projectionView", rotationOnly);
        m_starProgram->setUniform("visibility", env.starVisibility);
        Gl::VertexArrayBinder binder(m_starVao);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(m_stars.size()));
    }
    for (const CelestialBody& body : celestialBodies(env)) {
        drawCelestialBody(body, rotationOnly);
    }
    drawClouds(env, weather, full, view, cameraPosition);

    // Restores a fixed state whatever it was before: point size and blending off, depth writes and
    // depth test on.
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void SkyRenderer::drawCelestialBody(const CelestialBody& body, const glm::mat4& skyProjectionView) {
    // A body at or below the threshold is skipped entirely; for example, the sun at night, when
    // its visibility falls to zero.
    if (!isSkyVisible(body.visibility)) {
        return;
    }
    m_celestialProgram->use();
    m_celestialProgram->setUniform("projectionView", skyProjectionView);
    m_celestialProgram->setUniform("visibility", body.visibility);
    m_celestialProgram->setUniform("pointSize", body.pointSize);
    m_celestialProgram->setUniform("moon", body.moon ? 1 : 0);
    m_celestialProgram->setUniform("lunarPhase", body.lunarPhase);
    m_celestialProgram->setUniform("elevation", body.elevation());
    Gl::VertexArrayBinder binder(m_celestialVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_celestialVbo.id);
    // Streams the single 12-byte position; one point is drawn from it.
    glBufferData(GL_ARRAY_BUFFER, sizeof(body.position), &body.position, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(GL_POINTS, 0, 1);
}

void SkyRenderer::drawClouds(const SkyEnvironment& env, const Net::WeatherUpdate& weather,
                             const glm::mat4& projectionView, const glm::mat4& view,
                             const glm::vec3& cameraPosition) {
    // With no clouds, the cloud program is not even bound.
    if (weather.clouds.empty()) {
        return;
    }
    const CloudPassUniforms pass = cloudPassUniforms(env, view, cameraPosition);
    m_cloudProgram->use();
    m_cloudProgram->setUniform("projectionView", projectionView);
    m_cloudProgram->setUniform("cameraRight", pass.cameraRight);
    m_cloudProgram->setUniform("cameraUp", pass.cameraUp);
    m_cloudProgram->setUniform("cameraPos", pass.cameraPos);
    m_cloudProgram->setUniform("lightLevel", pass.lightLevel);
    m_cloudProgram->setUniform("fogColor", pass.fogColor);
    Gl::VertexArrayBinder binder(m_cloudVao);
    // Only the four per-cloud uniforms change inside the loop. Each cloud in reach draws all 120
    // puffs as instances of the 6-corner quad. The puffs are in units of the cloud's radius, so
    // one puff set shapes every cloud, and the id-based rotation and altitude set them apart.
    for (const Net::CloudState& cloud : weather.clouds) {
        const std::optional<CloudDraw> drawn = cloudDraw(cloud, cameraPosition);
        if (!drawn) {
            continue;
        }
        m_cloudProgram->setUniform("cloudCenter", drawn->center);
        m_cloudProgram->setUniform("cloudRadius", drawn->radius);
        m_cloudProgram->setUniform("cloudRotation", drawn->rotation);
        m_cloudProgram->setUniform("cloudStrength", drawn->strength);
        glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(cloudQuadVertexCount),
                              static_cast<GLsizei>(m_cloudPuffs.size()));
    }
}

} // namespace Mossgrid::Client
