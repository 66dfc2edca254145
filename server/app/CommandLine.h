#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Mossgrid::Server {

// What the server's command line asks for: the configuration file and the
// values that replace the file's.
struct CommandLine {
    std::string configPath = "server.toml";
    std::optional<bool> survivalEnabled;
    std::optional<std::int32_t> port;
    std::optional<std::string> worldData;
    std::optional<std::string> logFile;
};

// Reads the arguments after the program name strictly in pairs of option and
// value; the last occurrence of an option wins. Throws on the first bad pair:
// std::runtime_error "Unknown argument: <option>", "Missing value after
// <option>", "Port must be between 1 and 65535", "Invalid survival setting:
// <value>", and std::invalid_argument / std::out_of_range "stol" for a port
// without digits or outside the 32-bit range.
CommandLine parseCommandLine(int argc, const char* const* argv);

} // namespace Mossgrid::Server
