#pragma once

#include <string>

namespace Mossgrid {

// Where the command shell and the client print lines for the player: one call
// is one console entry (it may hold line breaks, or be empty).
class ConsolePrinter {
public:
    virtual ~ConsolePrinter() = default;
    virtual void print(const std::string& line) = 0;
};

} // namespace Mossgrid
