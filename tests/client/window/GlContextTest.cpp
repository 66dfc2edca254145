/*
 * Checks that the test GlContext gives OpenGL 3.3 or later and that a clear lands in an
 * OffscreenTarget, read back as RGB bytes.
 */
#include "tests/support/client/GlContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

TEST(GlContext, GivesACoreContextThatClearsAnOffscreenTarget) {
    GlContext context;
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // major * 10 + minor turns 3.3 into 33 and 4.6 into 46, so one comparison covers both parts of
    // the version.
    EXPECT_GE(major * 10 + minor, 33);

    OffscreenTarget target(8, 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixels = target.readRgb();
    ASSERT_EQ(pixels.size(), 8u * 4u * 3u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // The last byte is the blue channel of the last pixel, which is zero for a red clear.
    EXPECT_EQ(pixels[pixels.size() - 1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
