/*
 * Owns one GL vertex array name for its lifetime. A scoped binder binds that array and, when the
 * scope ends, binds zero.
 */
#include "client/gl/VertexArray.h"

namespace Gl {

VertexArray::VertexArray() {
    glGenVertexArrays(1, &id);
}

VertexArray::~VertexArray() {
    glDeleteVertexArrays(1, &id);
}

VertexArrayBinder::VertexArrayBinder(const VertexArray& vertexArray) : m_vertexArray(vertexArray) {
    glBindVertexArray(m_vertexArray.id);
}

VertexArrayBinder::~VertexArrayBinder() {
    glBindVertexArray(0);
}

} // namespace Gl
