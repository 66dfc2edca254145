#pragma once

#include <string>

namespace Mossgrid::Client {

// What the client's command line asks for.
struct CommandLine {
    std::string configPath;
    bool agentMode = false;
};

// The configuration file to use when the command line names none (UTF-8):
// "client.toml" when anything exists at that name in the working directory;
// otherwise, when APPDATA is set, "client.toml" in its directory "MossGrid",
// whether or not it exists yet; otherwise "client.toml".
std::string defaultClientConfigPath();

// Reads the arguments after the program name: "--agent" sets agent mode;
// "-c" or "--config" takes the next argument, whatever it is, as the
// configuration path (the last one wins); everything else is ignored.
// Arguments are compared whole and case-sensitively. The path is
// `defaultConfigPath` unless an option names one. Throws std::runtime_error
// "Missing value after <option>" when "-c" or "--config" is the last argument.
CommandLine parseCommandLine(int argc, const char* const* argv, std::string defaultConfigPath);

} // namespace Mossgrid::Client
