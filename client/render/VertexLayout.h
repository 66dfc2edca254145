#pragma once

// The GL side of the renderers' buffer layouts: records a table of
// VertexAttribute in a vertex array and fills array buffers.

#include "client/gl/Buffer.h"
#include "client/render/VertexAttribute.h"

#include <GL/glew.h>

#include <cstddef>
#include <span>

namespace Mossgrid::Client {

// Points each attribute of `layout` at the buffer bound to GL_ARRAY_BUFFER,
// in the vertex array bound now, and enables it.
void applyVertexLayout(std::span<const VertexAttribute> layout);

// Binds `buffer` to GL_ARRAY_BUFFER and replaces its data; the buffer stays
// bound, so that a layout can be recorded for it next.
void uploadArrayBuffer(const Gl::Buffer& buffer, const void* data, std::size_t bytes, GLenum usage);

template <typename T>
void uploadArrayBuffer(const Gl::Buffer& buffer, std::span<const T> data, GLenum usage) {
    uploadArrayBuffer(buffer, data.data(), data.size_bytes(), usage);
}

} // namespace Mossgrid::Client
