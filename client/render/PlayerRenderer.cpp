/*
 * Draws the boxes of all avatar poses as instances of one cube in a single instanced call. The
 * constructor ties a static cube buffer and a per-instance buffer to one vertex array. draw
 * rebuilds the box list, sets the lighting and fog uniforms and refills the instance buffer before
 * drawing.
 */
#include "client/render/PlayerRenderer.h"

#include "client/gl/ProgramLoaders.h"
#include "client/render/CubeMesh.h"
#include "client/render/VertexLayout.h"

#include <array>

namespace Mossgrid::Client {

PlayerRenderer::PlayerRenderer(const std::filesystem::path& shadersDirectory)
    : m_program(loadProgram(shadersDirectory / playerVertexShaderFile,
                            shadersDirectory / playerFragmentShaderFile)) {
    const std::array<CubeVertex, avatarMeshVertexCount> cube = makeCubeMesh();
    Gl::VertexArrayBinder binder(m_vao);
    uploadArrayBuffer(m_meshVbo, std::span<const CubeVertex>(cube), GL_STATIC_DRAW);
    applyVertexLayout(avatarMeshLayout);
    // The boxes are streamed per draw; the layout needs the buffer bound, not
    // its data.
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceVbo.id);
    applyVertexLayout(avatarInstanceLayout);
    // Unbinding the array buffer leaves the attribute sources recorded in the vertex array
    // unchanged.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void PlayerRenderer::draw(std::span<const AvatarPose> poses, const glm::mat4& projectionView,
                          const glm::vec3& cameraPosition, bool fogEnabled, float fogStart, float fogEnd,
                          const glm::vec3& fogColor, const glm::vec3& sunDirection, float ambientLight,
                          float sunLight, float verticalAmbientLight) {
    // The vector keeps its capacity between frames and, after the call, still holds the boxes that
    // instances() returns.
    m_instances.clear();
    for (const AvatarPose& pose : poses) {
        buildAvatar(pose, m_instances);
    }
    // When no boxes are built, the method returns before any GL state is touched.
    if (m_instances.empty()) {
        return;
    }

    m_program->use();
    m_program->setUniform("projection", projectionView);
    m_program->setUniform("cameraPos", cameraPosition);
    m_program->setUniform("fogEnabled", fogEnabled ? 1 : 0);
    m_program->setUniform("fogStart", fogStart);
    m_program->setUniform("fogEnd", fogEnd);
    m_program->setUniform("fogColor", fogColor);
    m_program->setUniform("sunDirection", sunDirection);
    m_program->setUniform("ambientLight", ambientLight);
    m_program->setUniform("sunLight", sunLight);
    m_program->setUniform("verticalAmbientLight", verticalAmbientLight);

    Gl::VertexArrayBinder binder(m_vao);
    // The upload happens with the vertex array bound, so the instance attributes set up in the
    // constructor read this frame's boxes.
    uploadArrayBuffer(m_instanceVbo, std::span<const AvatarPartInstance>(m_instances), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Each instance draws the whole cube, so the call covers avatarMeshVertexCount vertices for
    // every box.
    glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(avatarMeshVertexCount),
                          static_cast<GLsizei>(m_instances.size()));
}

} // namespace Mossgrid::Client
