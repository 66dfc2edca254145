#pragma once

#include <stdexcept>
#include <string>

namespace Mossgrid::Client {

// A failure to bring up the window or its OpenGL context.
class EngineEx : public std::runtime_error {
public:
    explicit EngineEx(const std::string& message) : std::runtime_error(message) {}
    ~EngineEx() override = default;
};

} // namespace Mossgrid::Client
