/*
 * Reads a whole file in binary mode into a string, and throws GlErrorException when the file
 * cannot be opened.
 */
#include "client/gl/ReadFile.h"

#include "client/gl/GlErrorException.h"

#include <fstream>
#include <sstream>

namespace Gl {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw GlErrorException("Cannot read file '" + path + "'");
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace Gl
