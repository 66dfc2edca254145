#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace Mossgrid::Client {

// The renderer's occasional statistics line: the share of the visited grid
// items that were drawn, on the first frame that visits any and then on
// every 1000th such frame.
class GridProcessedLine {
public:
    static constexpr std::uint64_t interval = 1000;

    // Writes to standard error.
    GridProcessedLine();
    explicit GridProcessedLine(std::ostream& out);

    // Frames that visited nothing are not counted.
    void record(std::size_t visited, std::size_t drawn);

private:
    std::ostream* m_out;
    std::uint64_t m_frames = 0;
};

} // namespace Mossgrid::Client
