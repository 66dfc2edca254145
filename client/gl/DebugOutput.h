#pragma once

#include <GL/glew.h>

#include <string>
#include <string_view>

namespace Mossgrid::Client {

// The driver's debug message as one line for standard output:
// "<source>, <type>, <severity>, <id>: <message>\n", unknown values as "???".
std::string openGlDebugLine(GLenum source, GLenum type, GLuint id, GLenum severity, std::string_view message);

// The debug-message callback: writes openGlDebugLine to standard output
// without flushing. The driver may call it from its own thread.
void GLAPIENTRY openGlDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* message, const void* userParam);

// Enables debug output with openGlDebugCallback and no user data, without a
// message filter. Returns false, changing nothing, when the context offers no
// debug output.
bool installOpenGlDebugCallback();

} // namespace Mossgrid::Client
