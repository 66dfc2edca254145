/*
 * Checks that installOpenGlDebugCallback turns on GL debug output and prints each driver message
 * on stdout as one line of source, type, severity, id and text. It also checks that nothing is
 * installed or enabled when GLEW reports neither GL 4.3, KHR_debug nor ARB_debug_output.
 */
#include "client/gl/DebugOutput.h"
#include "tests/support/client/GlContext.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

using Mossgrid::Test::GlContext;

TEST(DebugOutput, DriverMessagesArePrintedOneLineEach) {
    GlContext context;
    ASSERT_TRUE(Mossgrid::Client::installOpenGlDebugCallback());
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));

    // Both messages are captured: the inserted marker and the API error that the invalid bind at
    // the next call raises.
    testing::internal::CaptureStdout();
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_NOTIFICATION,
                         -1, "frame start");
    glBindBuffer(0x1234, 0); // not a buffer target
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStdout();
    // Clears the error flag set by the invalid bind, so it does not carry into later error checks.
    glGetError();

    EXPECT_NE(out.find("APPLICATION, MARKER, NOTIFICATION, 7: frame start\n"), std::string::npos) << out;
    EXPECT_NE(out.find("API, ERROR, "), std::string::npos) << out;
    glDisable(GL_DEBUG_OUTPUT);
}

TEST(DebugOutput, ContextWithoutDebugOutputGetsNoCallback) {
    GlContext context;
    // Pretend the context offers neither the core feature nor an extension.
    const GLboolean saved[] = {__GLEW_VERSION_4_3, __GLEW_KHR_debug, __GLEW_ARB_debug_output};
    // GLEW's feature flags are plain globals; they are restored right after the call so the checks
    // below see the real context.
    __GLEW_VERSION_4_3 = __GLEW_KHR_debug = __GLEW_ARB_debug_output = GL_FALSE;
    const bool installed = Mossgrid::Client::installOpenGlDebugCallback();
    __GLEW_VERSION_4_3 = saved[0];
    __GLEW_KHR_debug = saved[1];
    __GLEW_ARB_debug_output = saved[2];

    EXPECT_FALSE(installed);
    EXPECT_FALSE(glIsEnabled(GL_DEBUG_OUTPUT));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
