/*
 * Checks that openGlDebugLine formats a debug message's source, type, id, severity and text into
 * one newline-ended line. Also checks GlslErrorException's message and fields.
 */
#include "client/gl/DebugOutput.h"
#include "client/gl/GlErrorException.h"

#include <gtest/gtest.h>

namespace {

using Mossgrid::Client::openGlDebugLine;

TEST(DebugLine, NamesSourceTypeAndSeverityThenIdAndMessage) {
    struct Case {
        GLenum source;
        GLenum type;
        GLenum severity;
        const char* expected;
    };
    const Case cases[] = {
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, "API, ERROR, HIGH, 1282: bad\n"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_MEDIUM,
         "WINDOW SYSTEM, DEPRECATED_BEHAVIOR, MEDIUM, 1282: bad\n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_SEVERITY_LOW,
         "SHADER COMPILER, UNDEFINED_BEHAVIOR, LOW, 1282: bad\n"},
        {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_NOTIFICATION,
         "THIRD PARTY, PORTABILITY, NOTIFICATION, 1282: bad\n"},
        {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 0,
         "APPLICATION, PERFORMANCE, ???, 1282: bad\n"},
        {GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_HIGH,
         "OTHER, OTHER, HIGH, 1282: bad\n"},
        {0, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_HIGH, "???, MARKER, HIGH, 1282: bad\n"},
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_HIGH,
         "API, ???, HIGH, 1282: bad\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openGlDebugLine(c.source, c.type, 1282, c.severity, "bad"), c.expected);
    }
    // The id prints as an unsigned number up to 4294967295. An empty message still leaves ": "
    // before the newline.
    EXPECT_EQ(
        openGlDebugLine(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 4294967295u, GL_DEBUG_SEVERITY_HIGH, ""),
        "API, ERROR, HIGH, 4294967295: \n");
}

TEST(GlslErrorException, MessageNamesCodeFileAndLine) {
    const Gl::GlslErrorException error(1280, "shaders/voxel-vertex.glsl", -1);
    EXPECT_STREQ(error.what(), "OpenGl Error: 1280 file: shaders/voxel-vertex.glsl, line: -1");
    EXPECT_EQ(error.errorCode, 1280u);
    EXPECT_EQ(error.file, "shaders/voxel-vertex.glsl");
    EXPECT_EQ(error.line, -1);
    // Read through a base reference, what() gives the same text.
    const Gl::GlErrorException& base = error;
    EXPECT_STREQ(base.what(), error.what());
}

} // namespace
