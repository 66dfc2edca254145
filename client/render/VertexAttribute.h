#pragma once

// One float attribute of a vertex array, as glVertexAttribPointer and
// glVertexAttribDivisor take it (not normalised). The renderers describe their
// buffer layouts with these, so that the GL side only walks a table.

#include <cstddef>

namespace Mossgrid::Client {

struct VertexAttribute {
    unsigned location;
    int components;
    std::size_t offset;
    std::size_t stride;
    unsigned divisor;
};

} // namespace Mossgrid::Client
