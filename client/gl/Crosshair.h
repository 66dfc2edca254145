#pragma once

#include <GL/glew.h>

namespace Mossgrid::Client {

// The crosshair's geometry: 8 vertices of three floats in normalised device
// coordinates, four line segments (draw as GL_LINES, attribute 0, with the osd
// program). Construction leaves the vertex array and the buffer bound.
class Crosshair {
public:
    static constexpr GLsizei vertexCount = 8;

    Crosshair();
    ~Crosshair();
    Crosshair(const Crosshair&) = delete;
    Crosshair& operator=(const Crosshair&) = delete;

    GLuint vertexArray = 0;
    GLuint buffer = 0;
};

} // namespace Mossgrid::Client
