#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Gl {

// A failure of the GL layer at set-up time (a shader that does not compile, a
// program that does not link, a file that cannot be read).
class GlErrorException : public std::runtime_error {
public:
    explicit GlErrorException(const std::string& message) : std::runtime_error(message) {}
    ~GlErrorException() override = default;
};

// A GL error code reported while working on a shader file.
class GlslErrorException : public GlErrorException {
public:
    GlslErrorException(std::uint32_t errorCode, const std::string& file, std::int32_t line);
    ~GlslErrorException() override = default;

    std::uint32_t errorCode;
    std::string file;
    std::int32_t line;
};

} // namespace Gl
