/*
 * Builds resource paths from MOSSGRID_SOURCE_DIR, fixed when the tests are compiled, so tests find
 * the source tree's resources whatever their working directory.
 */
#include "tests/support/client/Resources.h"

namespace Mossgrid::Test {

std::filesystem::path resourcesDirectory() {
    return std::filesystem::path(MOSSGRID_SOURCE_DIR) / "resources";
}

std::filesystem::path shadersDirectory() {
    return resourcesDirectory() / "shaders";
}

std::filesystem::path fontsDirectory() {
    return resourcesDirectory() / "fonts";
}

} // namespace Mossgrid::Test
