/*
 * Sets and checks, on the current context, the four pieces of GL state every drawing pass must
 * leave behind. applyRestoredPassState puts that state in place before a pass runs;
 * isRestoredPassState reads each flag back and gathers every one that differs into a single
 * failure message, so one test run shows all wrong flags at once.
 */
#include "tests/support/client/PassState.h"

#include <GL/glew.h>

#include <string>

namespace Mossgrid::Test {

void applyRestoredPassState() {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_PROGRAM_POINT_SIZE);
}

::testing::AssertionResult isRestoredPassState() {
    std::string wrong;
    if (glIsEnabled(GL_BLEND)) {
        wrong += " blending is on;";
    }
    GLboolean depthWrites = GL_FALSE;
    // The depth write mask has no glIsEnabled query; it is read as a boolean instead.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    if (!depthWrites) {
        wrong += " depth writes are off;";
    }
    if (!glIsEnabled(GL_DEPTH_TEST)) {
        wrong += " the depth test is off;";
    }
    if (glIsEnabled(GL_PROGRAM_POINT_SIZE)) {
        wrong += " program point size is on;";
    }
    if (wrong.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "GL state not restored:" << wrong;
}

} // namespace Mossgrid::Test
