#pragma once

#include <GL/glew.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace Gl {

class Shader;

// One GL program. Usable once `link` has succeeded. Destroy it while its
// context is current.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void attach(const Shader& shader);

    // Throws GlErrorException when the linker leaves any info log or reports
    // failure.
    void link();

    void use();

    // Set a uniform of the program in use (call `use` first). The location is
    // looked up on every call; a name the program lacks (or that the compiler
    // dropped) is ignored by GL.
    void setUniform(const std::string& name, const glm::mat4& value);
    void setUniform(const std::string& name, const glm::vec3& value);
    void setUniform(const std::string& name, int value);
    void setUniform(const std::string& name, float value);

    GLuint id = 0;
    bool linked = false;
};

} // namespace Gl
