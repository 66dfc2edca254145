#pragma once

// The GL side of the renderers' buffer layouts: records a table of
// VertexAttribute in a vertex array and fills array buffers.

#include "client/gl/Buffer.h"
#include "client/render/VertexAttribute.h"

#include <GL/glew.h>

#include <cstddef>
#include <span>

namespace Mossgrid::Client {

// Enables each attribute of `layout` and points it into the buffer bound to
// GL_ARRAY_BUFFER (floats, not normalised) with its divisor. Needs the vertex
// array being described bound.
void applyVertexLayout(std::span<const VertexAttribute> layout);

// Points the attributes into the bound array buffer again, `baseOffset`
// bytes further on, leaving enabling and divisors as they were.
void pointVertexLayout(std::span<const VertexAttribute> layout, std::size_t baseOffset = 0);

// Binds `buffer` to GL_ARRAY_BUFFER and replaces its data; the buffer stays
// bound, so that a layout can be recorded for it next.
void uploadArrayBuffer(const Gl::Buffer& buffer, const void* data, std::size_t bytes, GLenum usage);

template <typename T>
void uploadArrayBuffer(const Gl::Buffer& buffer, std::span<const T> data, GLenum usage) {
    uploadArrayBuffer(buffer, data.data(), data.size_bytes(), usage);
}

} // namespace Mossgrid::Client
