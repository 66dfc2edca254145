/*
 * Builds the rain program and a vertex array whose attribute 0 reads the static drop template and
 * whose attributes 1 to 3 read a per-instance buffer. Each frame, draw first steps the pool, then
 * streams the pool's live drops into that instance buffer and draws the 12-vertex template once
 * per drop in a single instanced call. The only state carried from frame to frame is the pool
 * itself.
 */
#include "client/render/RainRenderer.h"

#include "client/gl/ProgramLoaders.h"
#include "client/render/VertexLayout.h"

#include <span>

namespace Mossgrid::Client {

RainRenderer::RainRenderer(const std::filesystem::path& shadersDirectory)
    : m_program(
          loadProgram(shadersDirectory / rainVertexShaderFile, shadersDirectory / rainFragmentShaderFile)) {
    // The binder keeps m_vao bound while both layouts are applied, so the attribute setup is
    // recorded in this vertex array.
    Gl::VertexArrayBinder binder(m_vao);
    uploadArrayBuffer(m_templateVbo, std::span<const float>(rainDropTemplate), GL_STATIC_DRAW);
    applyVertexLayout(rainTemplateLayout);
    // The drops are streamed per draw; the layout needs the buffer bound, not
    // its data.
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceVbo.id);
    applyVertexLayout(rainInstanceLayout);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void RainRenderer::draw(const Net::WeatherUpdate& weather, const World& world,
                        const glm::mat4& projectionView, const glm::vec3& cameraPosition, double frameTime,
                        bool fogEnabled, float fogStart, float fogEnd, const glm::vec3& fogColor,
                        float visibility) {
    // The step must come before instances() is read, because instances() holds the result of the
    // last step. The strength it returns sets the drop width below.
    const float strength = m_pool.step(weather, world, cameraPosition, frameTime);
    const std::vector<RainInstance>& instances = m_pool.instances();
    // No drops means no uniforms and no GL state changes. This happens, for example, when no
    // raining cloud is in reach and step kills every drop.
    if (instances.empty()) {
        return;
    }

    m_program->use();
    m_program->setUniform("projection", projectionView);
    m_program->setUniform("wind", glm::vec3(weather.windX, 0.0f, weather.windZ));
    m_program->setUniform("cameraPos", cameraPosition);
    m_program->setUniform("fogEnabled", fogEnabled ? 1 : 0);
    m_program->setUniform("fogStart", fogStart);
    m_program->setUniform("fogEnd", fogEnd);
    m_program->setUniform("fogColor", fogColor);
    m_program->setUniform("visibility", visibility);
    m_program->setUniform("dropWidth", rainDropWidth(strength));

    Gl::VertexArrayBinder binder(m_vao);
    // Unbinding GL_ARRAY_BUFFER does not detach the instance buffer, because the vertex array took
    // it when the layout was applied in the constructor.
    uploadArrayBuffer(m_instanceVbo, std::span<const RainInstance>(instances), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth writes stay off while the translucent streaks draw, so overlapping drops cannot hide
    // one another. Writes are turned back on and blending off afterwards.
    glDepthMask(GL_FALSE);
    glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(rainTemplateVertexCount),
                          static_cast<GLsizei>(instances.size()));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

} // namespace Mossgrid::Client
