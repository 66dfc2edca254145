#pragma once

#include <cstddef>
#include <string>

namespace Mossgrid::Server {

// What a stop of the world host could not write.
struct UnsavedReport {
    std::size_t gridItems = 0;
    std::size_t objects = 0;
    std::size_t stateFiles = 0;
    bool worldHeader = false;

    bool empty() const { return gridItems == 0 && objects == 0 && stateFiles == 0 && !worldHeader; }
    // "3 grid items, 1 object and 0 state files", and "the world header" when it is missing.
    std::string describe() const;
};

} // namespace Mossgrid::Server
