#pragma once

#include <GL/glew.h>

namespace Gl {

// One GL buffer name for the lifetime of the object. Users bind it and upload
// data with plain GL calls on `id`. Destroy it while its context is current.
class Buffer {
public:
    Buffer();
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    GLuint id = 0;
};

} // namespace Gl
