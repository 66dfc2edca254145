/*
 * Checks that readBackBuffer reads the window's default framebuffer bottom row first, even when
 * another framebuffer is bound for reading, and that writePpm writes the rows top first. The 8 x 4
 * window is cleared red with its upper half blue, so the two row orders put different colours
 * first. The test also checks that the read binding is left as it was and that no GL error is
 * raised.
 */
#include "client/agent/BackBufferCapture.h"

#include "client/agent/Screenshot.h"
#include "tests/support/client/GlContext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace Mossgrid::Client;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

TEST(BackBufferCapture, ReadsTheDrawnWindowBottomRowFirstWhateverIsBound) {
    GlContext context(8, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 8, 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The upper half blue.
    glEnable(GL_SCISSOR_TEST);
    // GL counts y from the bottom, so rows 2 and 3 of the 4-row window are its upper half.
    glScissor(0, 2, 8, 2);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // A pass that left its own framebuffer bound does not change what is read.
    OffscreenTarget offscreen(2, 2);
    // Records the read binding in force before the capture, so the check at the end shows the
    // capture put it back.
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);

    const FrameImage frame = readBackBuffer(context.window());
    ASSERT_EQ(frame.width, 8);
    ASSERT_EQ(frame.height, 4);
    ASSERT_EQ(frame.rgb.size(), 8u * 4u * 3u);
    const std::string red("\xff\x00\x00", 3);
    const std::string blue("\x00\x00\xff", 3);
    const std::string pixels(frame.rgb.begin(), frame.rgb.end());
    // The first three bytes are the bottom-left pixel (red) and the last three are the top-right
    // pixel (blue).
    EXPECT_EQ(pixels.substr(0, 3), red);
    EXPECT_EQ(pixels.substr(pixels.size() - 3), blue);

    // The file shows the top row first.
    std::ostringstream file;
    writePpm(file, frame);
    EXPECT_EQ(file.str().substr(0, 10), "P6\n8 4\n255");
    // The 10-byte header "P6\n8 4\n255" plus its newline at offset 10 puts the first pixel, the
    // blue top-left one, at offset 11.
    EXPECT_EQ(file.str().substr(11, 3), blue);
    EXPECT_EQ(file.str().substr(file.str().size() - 3), red);

    GLint after = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, bound);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
