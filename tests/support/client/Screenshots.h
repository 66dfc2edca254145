#pragma once

// Pictures of window tests for a look by eye: with MOSSGRID_SCREENSHOT_DIR set
// in the environment, a test's frame is written there as
// "mossgrid-<name>.ppm"; without it nothing is written.

#include "client/agent/Screenshot.h"
#include "tests/support/client/GlContext.h"

#include <string>

namespace Mossgrid::Test {

void saveScreenshotIfAsked(const OffscreenTarget& target, const std::string& name);
void saveScreenshotIfAsked(const Client::FrameImage& frame, const std::string& name);

} // namespace Mossgrid::Test
