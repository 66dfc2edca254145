#pragma once

// An OpenGL 3.3 core context in a hidden window, for tests that draw. Needs a
// display (the test scripts provide a virtual one). The context is current on
// the creating thread until the object goes.

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <cstdint>
#include <vector>

namespace Mossgrid::Test {

class GlContext {
public:
    explicit GlContext(int width = 64, int height = 64);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    GLFWwindow* window() const { return m_window; }

private:
    GLFWwindow* m_window = nullptr;
};

// A framebuffer object with a colour and a depth attachment of the given size,
// bound for drawing while it exists, with the viewport set to its size.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // RGB pixels, bottom row first (as glReadPixels gives them).
    std::vector<std::uint8_t> readRgb() const;

private:
    int m_width;
    int m_height;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
};

} // namespace Mossgrid::Test
