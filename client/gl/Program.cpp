/*
 * Wraps a GL program object that is created on construction and deleted on destruction. Shaders
 * are attached to it and then linked, and any info log from the linker counts as an error. The
 * uniform setters look up each location by name on every call and write to the program currently
 * in use.
 */
#include "client/gl/Program.h"

#include "client/gl/GlErrorException.h"
#include "client/gl/Shader.h"

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace Gl {

Program::Program() {
    id = glCreateProgram();
}

Program::~Program() {
    glDeleteProgram(id);
}

void Program::attach(const Shader& shader) {
    glAttachShader(id, shader.id);
}

void Program::link() {
    glLinkProgram(id);

    GLint logLength = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        // The extra zeroed byte ensures that the string given to the exception ends with a
        // terminator.
        std::vector<GLchar> log(static_cast<std::size_t>(logLength) + 1, 0);
        glGetProgramInfoLog(id, logLength, nullptr, log.data());
        // Some drivers report a length of 1 for an empty log.
        if (log[0] != 0) {
            throw GlErrorException(log.data());
        }
    }
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        throw GlErrorException("Cannot link program");
    }
    // This is set only after both checks pass, so a throw leaves linked false.
    linked = true;
}

void Program::use() {
    glUseProgram(id);
}

void Program::setUniform(const std::string& name, const glm::mat4& value) {
    glUniformMatrix4fv(glGetUniformLocation(id, name.c_str()), 1, GL_FALSE, glm::value_ptr(value));
}

void Program::setUniform(const std::string& name, const glm::vec3& value) {
    glUniform3fv(glGetUniformLocation(id, name.c_str()), 1, glm::value_ptr(value));
}

void Program::setUniform(const std::string& name, int value) {
    glUniform1i(glGetUniformLocation(id, name.c_str()), value);
}

void Program::setUniform(const std::string& name, float value) {
    glUniform1f(glGetUniformLocation(id, name.c_str()), value);
}

} // namespace Gl
