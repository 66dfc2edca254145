#include "client/render/VertexLayout.h"

#include <GL/glew.h>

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
        glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(attribute.stride),
                              reinterpret_cast<const void*>(baseOffset + attribute.offset));
    }
}

} // namespace Mossgrid::Client
