#pragma once

#include "client/agent/Screenshot.h"

struct GLFWwindow;

namespace Mossgrid::Client {

// Reads the window's back buffer: call after the frame has been drawn and
// before the buffers are swapped. An empty image when the framebuffer has no
// size (a minimised window). Leaves the read-framebuffer binding, the read
// buffer and the pack alignment as it found them.
FrameImage readBackBuffer(GLFWwindow* window);

} // namespace Mossgrid::Client
