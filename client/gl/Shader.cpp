#include "client/gl/Shader.h"

#include "client/gl/GlErrorException.h"
#include "client/gl/ReadFile.h"

#include <vector>

namespace Gl {

Shader::Shader(const std::string& path, GLenum type) : path(path), type(type) {
    id = glCreateShader(type);
    if (id == 0) {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            throw GlslErrorException(error, path, -1);
        }
        throw GlErrorException("Cannot allocate shader");
    }
    try {
        const std::string source = readFile(path);
        const GLchar* text = source.c_str();
        glShaderSource(id, 1, &text, nullptr);
        glCompileShader(id);

        // Any log is a failure, warnings included, so that shaders stay clean
        // on every driver; a failed compile without a log fails all the same.
        GLint logLength = 0;
        glGetShaderiv(id, GL_INFO_LOG_LENGTH, &logLength);
        if (logLength > 0) {
            std::vector<GLchar> log(static_cast<std::size_t>(logLength) + 1, 0);
            glGetShaderInfoLog(id, logLength, nullptr, log.data());
            // Some drivers report a length of 1 for an empty log.
            if (log[0] != 0) {
                throw GlErrorException(log.data());
            }
        }
        GLint compiled = GL_FALSE;
        glGetShaderiv(id, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            throw GlErrorException("Cannot compile shader '" + path + "'");
        }
    } catch (...) {
        glDeleteShader(id);
        throw;
    }
}

Shader::~Shader() {
    glDeleteShader(id);
}

} // namespace Gl
