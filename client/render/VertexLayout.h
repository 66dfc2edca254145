#pragma once

// The GL side of VertexAttribute tables.

#include "client/render/VertexAttribute.h"

#include <span>

namespace Mossgrid::Client {

// Enables each attribute and points it into the buffer bound to
// GL_ARRAY_BUFFER (floats, not normalised) with its divisor. Needs the vertex
// array being described bound.
void applyVertexLayout(std::span<const VertexAttribute> layout);

// Points the attributes into the bound array buffer again, `baseOffset`
// bytes further on, leaving enabling and divisors as they were.
void pointVertexLayout(std::span<const VertexAttribute> layout, std::size_t baseOffset = 0);

} // namespace Mossgrid::Client
