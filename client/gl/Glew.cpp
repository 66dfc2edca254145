#include "client/gl/Glew.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <thread>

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

bool initGlfw() {
    constexpr int tries = 8;
    for (int i = 1; i < tries; ++i) {
        if (glfwInit()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return glfwInit() == GLFW_TRUE;
}

} // namespace Gl
