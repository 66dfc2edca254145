#include "client/gl/Glew.h"

#include <GL/glew.h>

namespace Gl {

bool initGlew() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW still asks for the extension string the old way, which a core
    // context refuses with GL_INVALID_ENUM. Bounded: a lost context may keep
    // reporting.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return result == GLEW_OK;
}

} // namespace Gl
