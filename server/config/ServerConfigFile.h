#pragma once

#include "server/config/ServerConfig.h"

#include <string>

namespace Mossgrid::Server {

// Loads the server configuration file at `path`, first writing the commented
// default file there when nothing exists at the path. Every key falls back
// to its default when it is missing or holds a value of a kind it does not
// take; unknown keys are ignored. Throws std::runtime_error, naming the path
// as given, when the default file cannot be created, the file does not
// parse, or a section fails its check.
ServerConfig loadServerConfig(const std::string& path);

// Writes the commented default configuration to `path`, replacing any file
// there. Throws std::runtime_error when the file cannot be opened.
void writeDefaultServerConfig(const std::string& path);

} // namespace Mossgrid::Server
