#pragma once

#include <GL/glew.h>

namespace Gl {

// One GL vertex array name for the lifetime of the object. Destroy it while its
// context is current.
class VertexArray {
public:
    VertexArray();
    ~VertexArray();
    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;

    GLuint id = 0;
};

// Binds a vertex array for a scope; leaving the scope binds none (0), whatever
// was bound meanwhile.
class VertexArrayBinder {
public:
    explicit VertexArrayBinder(const VertexArray& vertexArray);
    ~VertexArrayBinder();
    VertexArrayBinder(const VertexArrayBinder&) = delete;
    VertexArrayBinder& operator=(const VertexArrayBinder&) = delete;

private:
    const VertexArray& m_vertexArray;
};

} // namespace Gl
