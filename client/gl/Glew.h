#pragma once

namespace Gl {

// Loads the GL entry points for the current context through GLEW (with its
// experimental flag, which a core context needs). Returns false when GLEW
// fails. Clears the GL errors that the loading itself leaves behind on a core
// context, so that they are not blamed on the next call.
bool initGlew();

// Starts GLFW. An X server under load may refuse a new connection for a
// moment, so a failed start is tried again for about a second before it
// counts as no display.
bool initGlfw();

} // namespace Gl
