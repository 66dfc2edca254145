/*
 * Decides which configuration file the client reads and whether it runs in agent mode, from the
 * working directory, APPDATA and the arguments.
 */
#include "client/app/CommandLine.h"

#include "client/app/ClientConfig.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace Mossgrid::Client {

std::string defaultClientConfigPath() {
    const std::string name = "client.toml";
    std::error_code ec;
    // The error_code form turns a failed check into "not there" rather than an exception.
    if (std::filesystem::exists(name, ec)) {
        return name;
    }
    if (const char* appData = std::getenv("APPDATA")) {
        return pathToUtf8(std::filesystem::path(appData) / "MossGrid" / name);
    }
    return name;
}

CommandLine parseCommandLine(int argc, const char* const* argv, std::string defaultConfigPath) {
    CommandLine result;
    result.configPath = std::move(defaultConfigPath);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--agent") {
            result.agentMode = true;
        } else if (argument == "-c" || argument == "--config") {
            if (i + 1 >= argc) {
                throw std::runtime_error("Missing value after " + std::string(argument));
            }
            // The value is consumed here, so "-c --agent" sets the path to "--agent" rather than
            // turning on agent mode.
            result.configPath = argv[++i];
        }
    }
    return result;
}

} // namespace Mossgrid::Client
