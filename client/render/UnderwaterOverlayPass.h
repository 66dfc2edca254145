#pragma once

// The faint full-screen tint drawn over the finished world picture while the
// camera is under water.

#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"

namespace Mossgrid::Client {

// Blends the underwater tint over the whole target with an opacity of 0.06 at
// full strength; nothing when the factor is at most 0.001. `overlayProgram` is
// the underwater overlay program (loadUnderwaterOverlayProgram), which makes
// its triangle from the vertex index, so `emptyVertexArray` needs no
// attributes. Ignores depth and leaves blending off, depth writes and the
// depth test on.
void drawUnderwaterOverlayPass(Gl::Program& overlayProgram, const Gl::VertexArray& emptyVertexArray,
                               float underwaterFactor);

} // namespace Mossgrid::Client
