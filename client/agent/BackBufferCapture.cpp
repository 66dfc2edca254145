/*
 * Reads the drawn frame from the default framebuffer's back buffer into an RGB image, sized from
 * GLFW's framebuffer size. It saves the read-framebuffer binding, read buffer and pack alignment,
 * sets what the read needs, then restores them so the renderer's state is left unchanged.
 */
#include "client/agent/BackBufferCapture.h"

#include <GL/glew.h>

#include <GLFW/glfw3.h>

namespace Mossgrid::Client {

FrameImage readBackBuffer(GLFWwindow* window) {
    FrameImage frame;
    glfwGetFramebufferSize(window, &frame.width, &frame.height);
    if (frame.empty()) {
        return FrameImage{};
    }
    // Three bytes a pixel, computed in size_t; 800 by 600 gives 1,440,000 bytes.
    frame.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);

    GLint readFramebuffer = 0;
    GLint readBuffer = 0;
    GLint packAlignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    // GL_BACK names the window's back buffer only while framebuffer 0 is bound for reading.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);

    // Rows tightly packed: with the default alignment of 4, a width of 801 gives 2403-byte rows
    // padded to 2404, overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // OpenGL returns rows from the bottom of the window upwards.
    glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());

    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    return frame;
}

} // namespace Mossgrid::Client
