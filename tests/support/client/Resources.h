#pragma once

#include <filesystem>

namespace Mossgrid::Test {

// The repository's resources directory and its "shaders" and "fonts"
// directories (fonts are put there by scripts/install-fonts).
std::filesystem::path resourcesDirectory();
std::filesystem::path shadersDirectory();
std::filesystem::path fontsDirectory();

} // namespace Mossgrid::Test
