/*
 * Compares a frame drawn with windows against the same frame without them over a rectangle given
 * top-down, counting changed pixels and pixels near two fixed HUD colours. Rows are flipped
 * because FrameImage rows run bottom first. Both images share one index, so they must have the
 * same size, and the rectangle must lie inside the frame.
 */
#include "tests/support/client/HudPixels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Mossgrid::Test {

HudPixels countHudPixels(const Client::FrameImage& with, const Client::FrameImage& without, int left, int top,
                         int right, int bottom) {
    const auto near = [](const std::uint8_t* p, int r, int g, int b) {
        // Each channel must be within 39: (200, 50, 40) is near the heart colour (220, 35, 32),
        // with differences 20, 15 and 8.
        return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    };
    HudPixels counts;
    for (int y = top; y < bottom; ++y) {
        // With a height of 600, top row y = 0 reads stored row 599.
        const int row = with.height - 1 - y; // bottom row first
        for (int x = left; x < right; ++x) {
            const std::size_t i = 3 * (static_cast<std::size_t>(row) * with.width + x);
            const std::uint8_t* p = &with.rgb[i];
            // A pixel counts as changed when any of its three bytes differs from the frame without
            // windows.
            counts.changed += std::equal(p, p + 3, &without.rgb[i]) ? 0 : 1;
            counts.heart += near(p, 220, 35, 32) ? 1 : 0;
            counts.drop += near(p, 0, 65, 205) ? 1 : 0;
        }
    }
    return counts;
}

} // namespace Mossgrid::Test
