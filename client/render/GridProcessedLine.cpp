/*
 * Prints the percentage of visited grid items that were drawn, counting only frames that visited
 * at least one.
 */
#include "client/render/GridProcessedLine.h"

#include <iostream>

namespace Mossgrid::Client {

GridProcessedLine::GridProcessedLine() : GridProcessedLine(std::cerr) {}

GridProcessedLine::GridProcessedLine(std::ostream& out) : m_out(&out) {}

void GridProcessedLine::record(std::size_t visited, std::size_t drawn) {
    if (visited == 0) {
        return;
    }
    // The old count is tested, so counted frames 0, 1000 and 2000 print; 50 drawn of 200 visited
    // prints 25.
    if (m_frames++ % interval == 0) {
        const float share = static_cast<float>(drawn) * 100.0f / static_cast<float>(visited);
        *m_out << "grid processed % " << share << std::endl;
    }
}

} // namespace Mossgrid::Client
