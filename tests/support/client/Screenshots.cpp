/*
 * Writes a test's frame as a PPM file only when MOSSGRID_SCREENSHOT_DIR names a directory. The
 * OffscreenTarget overload reads the pixels back into a FrameImage and passes it to the FrameImage
 * overload, which builds the file name and writes it; a failed write becomes a non-fatal test
 * failure rather than an exception.
 */
#include "tests/support/client/Screenshots.h"

#include "client/agent/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Mossgrid::Test {

void saveScreenshotIfAsked(const OffscreenTarget& target, const std::string& name) {
    const char* directory = std::getenv("MOSSGRID_SCREENSHOT_DIR");
    // Checked before readRgb, so no GL read happens unless pictures were asked for; an empty value
    // counts as unset.
    if (directory == nullptr || *directory == '\0') {
        return;
    }
    Client::FrameImage frame;
    frame.width = target.width();
    frame.height = target.height();
    frame.rgb = target.readRgb();
    saveScreenshotIfAsked(frame, name);
}

void saveScreenshotIfAsked(const Client::FrameImage& frame, const std::string& name) {
    const char* directory = std::getenv("MOSSGRID_SCREENSHOT_DIR");
    if (directory == nullptr || *directory == '\0') {
        return;
    }
    // The test treats an empty returned string as success; any other text is shown as the error by
    // EXPECT_EQ.
    EXPECT_EQ(
        Client::writeScreenshotFile(std::filesystem::path(directory) / ("mossgrid-" + name + ".ppm"), frame),
        "");
}

} // namespace Mossgrid::Test
