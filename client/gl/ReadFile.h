#pragma once

#include <string>

namespace Gl {

// The whole content of a file (shader sources). Throws GlErrorException
// "Cannot read file '<path>'" when it cannot be opened.
std::string readFile(const std::string& path);

} // namespace Gl
