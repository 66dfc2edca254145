/*
 * Builds the message of a shader-related GL error from its code, file and line, and also keeps
 * each of these as a field.
 */
#include "client/gl/GlErrorException.h"

namespace Gl {

GlslErrorException::GlslErrorException(std::uint32_t errorCode, const std::string& file, std::int32_t line)
    : GlErrorException("OpenGl Error: " + std::to_string(errorCode) + " file: " + file +
                       ", line: " + std::to_string(line)),
      errorCode(errorCode), file(file), line(line) {}

} // namespace Gl
