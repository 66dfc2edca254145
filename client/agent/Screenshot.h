#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Mossgrid::Client {

// A frame read back from the window: RGB bytes, rows without padding, the
// bottom row first (the order glReadPixels delivers).
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool empty() const { return width <= 0 || height <= 0; }
};

// "frame_" + counter with leading zeros to at least six digits + ".ppm".
std::string screenshotFileName(std::uint64_t counter);

// A binary PPM (P6, maximum 255) of the frame, top row first.
void writePpm(std::ostream& out, const FrameImage& frame);

// Writes the frame as a PPM file at `path`, creating its directory with every
// missing parent. The file is written under a new name and renamed to `path`,
// so a link at `path` is replaced, not followed. On failure returns the
// reason and leaves `path` as it was; returns an empty text on success.
std::string writeScreenshotFile(const std::filesystem::path& path, const FrameImage& frame);

} // namespace Mossgrid::Client
