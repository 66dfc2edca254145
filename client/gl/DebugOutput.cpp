#include "client/gl/DebugOutput.h"

#include <cstring>
#include <iostream>

namespace Mossgrid::Client {

namespace {

const char* sourceName(GLenum source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API:
        return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
        return "WINDOW SYSTEM";
    case GL_DEBUG_SOURCE_SHADER_COMPILER:
        return "SHADER COMPILER";
    case GL_DEBUG_SOURCE_THIRD_PARTY:
        return "THIRD PARTY";
    case GL_DEBUG_SOURCE_APPLICATION:
        return "APPLICATION";
    case GL_DEBUG_SOURCE_OTHER:
        return "OTHER";
    default:
        return "???";
    }
}

const char* typeName(GLenum type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR:
        return "ERROR";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
        return "DEPRECATED_BEHAVIOR";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
        return "UNDEFINED_BEHAVIOR";
    case GL_DEBUG_TYPE_PORTABILITY:
        return "PORTABILITY";
    case GL_DEBUG_TYPE_PERFORMANCE:
        return "PERFORMANCE";
    case GL_DEBUG_TYPE_OTHER:
        return "OTHER";
    case GL_DEBUG_TYPE_MARKER:
        return "MARKER";
    default:
        return "???";
    }
}

const char* severityName(GLenum severity) {
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH:
        return "HIGH";
    case GL_DEBUG_SEVERITY_MEDIUM:
        return "MEDIUM";
    case GL_DEBUG_SEVERITY_LOW:
        return "LOW";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "NOTIFICATION";
    default:
        return "???";
    }
}

} // namespace

std::string openGlDebugLine(GLenum source, GLenum type, GLuint id, GLenum severity,
                            std::string_view message) {
    // The parts go in the order source, type, severity, id. For example, an API error of high
    // severity with id 7 and the text "x" becomes "API, ERROR, HIGH, 7: x\n".
    std::string line = sourceName(source);
    line += ", ";
    line += typeName(type);
    line += ", ";
    line += severityName(severity);
    line += ", ";
    line += std::to_string(id);
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

void GLAPIENTRY openGlDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* message, const void* /*userParam*/) {
    std::string_view text;
    // A null message leaves the text empty. A negative length means the message ends with a null
    // character, so its size comes from strlen.
    if (message != nullptr) {
        text = length >= 0 ? std::string_view(message, static_cast<std::size_t>(length))
                           : std::string_view(message, std::strlen(message));
    }
    std::cout << openGlDebugLine(source, type, id, severity, text);
}

bool installOpenGlDebugCallback() {
    // Both the version or extension flag and the loaded function pointer must be present before
    // the call. GL_DEBUG_OUTPUT is switched on so that messages are delivered.
    if ((GLEW_VERSION_4_3 || GLEW_KHR_debug) && glDebugMessageCallback != nullptr) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(openGlDebugCallback, nullptr);
        return true;
    }
    if (GLEW_ARB_debug_output && glDebugMessageCallbackARB != nullptr) {
        // The older extension has no switch: it reports in debug contexts only.
        glDebugMessageCallbackARB(openGlDebugCallback, nullptr);
        return true;
    }
    return false;
}

} // namespace Mossgrid::Client
