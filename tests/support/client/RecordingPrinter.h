#pragma once

#include "client/gui/ConsolePrinter.h"

#include <string>
#include <vector>

namespace Mossgrid::Test {

// A console printer that keeps every entry it is given.
struct RecordingPrinter : ConsolePrinter {
    void print(const std::string& line) override { entries.push_back(line); }

    std::vector<std::string> entries;
};

} // namespace Mossgrid::Test
