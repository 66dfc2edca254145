/*
 * Creates one GL buffer name on construction and deletes it on destruction.
 */
#include "client/gl/Buffer.h"

namespace Gl {

Buffer::Buffer() {
    glGenBuffers(1, &id);
}

Buffer::~Buffer() {
    glDeleteBuffers(1, &id);
}

} // namespace Gl
