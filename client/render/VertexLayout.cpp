/*
 * Turns a VertexAttribute table into vertex-array state: applyVertexLayout enables each location
 * and sets its divisor, then pointVertexLayout points them into whatever buffer is bound to
 * GL_ARRAY_BUFFER, which uploadArrayBuffer leaves bound.
 */
#include "client/render/VertexLayout.h"

namespace Mossgrid::Client {

void applyVertexLayout(std::span<const VertexAttribute> layout) {
    for (const VertexAttribute& attribute : layout) {
        glEnableVertexAttribArray(attribute.location);
        glVertexAttribDivisor(attribute.location, attribute.divisor);
    }
    pointVertexLayout(layout);
}

void pointVertexLayout(std::span<const VertexAttribute> layout, std::size_t baseOffset) {
    for (const VertexAttribute& attribute : layout) {
        // GL takes the attribute's byte offset into the bound buffer in place of a pointer, hence
        // the cast of baseOffset plus the attribute's offset.
        glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(attribute.stride),
                              reinterpret_cast<const void*>(baseOffset + attribute.offset));
    }
}

void uploadArrayBuffer(const Gl::Buffer& buffer, const void* data, std::size_t bytes, GLenum usage) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
}

} // namespace Mossgrid::Client
