/*
 * Gives drawing tests a hidden GLFW window with an OpenGL 3.3 core context and a framebuffer
 * object to draw into and read back. A GlContext must exist and be current before an
 * OffscreenTarget is made, because the target's constructor calls GL functions that GLEW loaded
 * for that context, and the target should go before the context. The target stays bound for
 * drawing after construction, and readRgb copies its colour attachment into a tightly packed RGB
 * buffer.
 */
#include "tests/support/client/GlContext.h"

#include "client/gl/Glew.h"

#include <stdexcept>
#include <string>

namespace Mossgrid::Test {

GlContext::GlContext(int width, int height) {
    if (!Gl::initGlfw()) {
        throw std::runtime_error("GlContext: glfwInit failed (is there a display?)");
    }
    // Resets every hint first so hints set earlier in the same process cannot change the context
    // that is asked for.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    m_window = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!m_window) {
        // Each failure path undoes what already succeeded before throwing, since a constructor
        // that throws runs no destructor.
        glfwTerminate();
        throw std::runtime_error("GlContext: no OpenGL 3.3 core context");
    }
    // GLEW can load function pointers only once a context is current on this thread.
    glfwMakeContextCurrent(m_window);
    if (!Gl::initGlew()) {
        glfwDestroyWindow(m_window);
        glfwTerminate();
        throw std::runtime_error("GlContext: glewInit failed");
    }
}

GlContext::~GlContext() {
    glfwDestroyWindow(m_window);
    glfwTerminate();
}

OffscreenTarget::OffscreenTarget(int width, int height) : m_width(width), m_height(height) {
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glGenRenderbuffers(1, &m_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    // An RGBA8 colour buffer plus a 24-bit depth buffer lets tests draw with the depth test on, as
    // the client's passes do.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Checked once both attachments are in place; the framebuffer stays bound as the draw target
    // afterwards.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("OffscreenTarget: framebuffer incomplete");
    }
    glViewport(0, 0, width, height);
}

OffscreenTarget::~OffscreenTarget() {
    // The default framebuffer is bound again first, so later drawing does not go to a deleted
    // object.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &m_depth);
    glDeleteRenderbuffers(1, &m_colour);
    glDeleteFramebuffers(1, &m_framebuffer);
}

std::vector<std::uint8_t> OffscreenTarget::readRgb() const {
    // The size is widened to size_t before multiplying, so large width times height cannot
    // overflow int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(m_width) * m_height * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    // With the default pack alignment of 4, rows are padded: a width of 3 gives 9 bytes of pixels
    // per row padded to 12, overrunning a buffer sized width * height * 3; alignment 1 keeps rows
    // packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace Mossgrid::Test
