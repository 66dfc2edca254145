#pragma once

#include <GL/glew.h>

#include <string>

namespace Gl {

// One compiled shader stage read from a file. Construction throws
// GlErrorException when the file cannot be read or the compiler leaves any
// info log (warnings included) or reports failure; a constructed shader is
// always compiled cleanly. A shader may be destroyed right after it has been
// attached to a program: GL keeps it alive inside the program.
class Shader {
public:
    Shader(const std::string& path, GLenum type);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    std::string path;
    GLuint id = 0;
    GLenum type;
};

} // namespace Gl
