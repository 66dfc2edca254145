/*
 * Uploads the fixed crosshair line segments once into a vertex array and buffer of its own, then
 * draws them as lines with the osd program.
 */
#include "client/gl/Crosshair.h"

namespace Mossgrid::Client {

namespace {

// The vertical arms differ on purpose: 0.017 below the centre, 0.018 above.
// clang-format off
constexpr GLfloat crosshairVertices[Crosshair::vertexCount * 3] = {
    -0.01f,  0.0f,   0.0f,
    -0.0f,   0.0f,   0.0f,
     0.0f,   0.0f,   0.0f,
     0.01f,  0.0f,   0.0f,
     0.0f,  -0.017f, 0.0f,
     0.0f,  -0.0f,   0.0f,
     0.0f,   0.0f,   0.0f,
     0.0f,   0.018f, 0.0f,
};
// clang-format on

} // namespace

Crosshair::Crosshair() {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // GL copies the static array into the buffer's own storage here.
    glBufferData(GL_ARRAY_BUFFER, sizeof(crosshairVertices), crosshairVertices, GL_STATIC_DRAW);
    // Attribute 0 reads tightly packed three-float positions; this layout is recorded in the bound
    // vertex array, so drawing later only needs to bind that array again.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(0);
}

Crosshair::~Crosshair() {
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void drawCrosshair(Gl::Program& osdProgram, const Crosshair& crosshair) {
    osdProgram.use();
    glBindVertexArray(crosshair.vertexArray);
    glDrawArrays(GL_LINES, 0, Crosshair::vertexCount);
}

} // namespace Mossgrid::Client
