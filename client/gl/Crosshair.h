#pragma once

#include "client/gl/Program.h"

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

// Draws the crosshair in the middle of the target with the osd program,
// leaving both in use and bound.
void drawCrosshair(Gl::Program& osdProgram, const Crosshair& crosshair);

} // namespace Mossgrid::Client
