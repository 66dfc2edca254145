#include "server/app/CommandLine.h"

#include <limits>
#include <stdexcept>
#include <string_view>

namespace Mossgrid::Server {

namespace {

bool isOption(std::string_view text) {
    return text == "-c" || text == "--config" || text == "--port" || text == "--world-data" ||
           text == "--log-file" || text == "--survival-enabled";
}

std::int32_t parsePort(const std::string& value) {
    // std::stol accepts leading blanks and a sign and stops at the first
    // non-digit; its own errors carry the text "stol". On a platform whose
    // long is 64-bit it does not refuse what a 32-bit long would, so the
    // 32-bit range is checked here with the same error.
    const long parsed = std::stol(value, nullptr, 10);
    if (parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("stol");
    }
    if (parsed < 1 || parsed > 65535) {
        throw std::runtime_error("Port must be between 1 and 65535");
    }
    return static_cast<std::int32_t>(parsed);
}

bool parseSurvival(const std::string& value) {
    if (value == "true" || value == "on" || value == "1") {
        return true;
    }
    if (value == "false" || value == "off" || value == "0") {
        return false;
    }
    throw std::runtime_error("Invalid survival setting: " + value);
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (!isOption(option)) {
            throw std::runtime_error("Unknown argument: " + option);
        }
        if (i + 1 >= argc) {
            throw std::runtime_error("Missing value after " + option);
        }
        const std::string value = argv[i + 1];
        if (option == "-c" || option == "--config") {
            result.configPath = value;
        } else if (option == "--port") {
            result.port = parsePort(value);
        } else if (option == "--survival-enabled") {
            result.survivalEnabled = parseSurvival(value);
        } else if (option == "--world-data") {
            result.worldData = value;
        } else {
            result.logFile = value;
        }
    }
    return result;
}

} // namespace Mossgrid::Server
