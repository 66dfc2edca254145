/*
 * Draws the underwater tint as one blended full-screen triangle when underwaterOverlay has
 * something to draw, then puts the depth and blend state back.
 */
#include "client/render/UnderwaterOverlayPass.h"

#include "client/render/UnderwaterEffects.h"

#include <optional>

namespace Mossgrid::Client {

void drawUnderwaterOverlayPass(Gl::Program& overlayProgram, const Gl::VertexArray& emptyVertexArray,
                               float underwaterFactor) {
    const std::optional<UnderwaterOverlay> overlay = underwaterOverlay(underwaterFactor);
    if (!overlay) {
        return;
    }
    overlayProgram.use();
    overlayProgram.setUniform("tintColor", overlay->tintColor);
    overlayProgram.setUniform("opacity", overlay->opacity);

    // Depth test and writes go off so the triangle covers every pixel whatever the scene's depth
    // and leaves the depth buffer unchanged.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        Gl::VertexArrayBinder binder(emptyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

} // namespace Mossgrid::Client
