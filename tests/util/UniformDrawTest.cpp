/*
 * Checks that unitFloatFromDraw scales a 32-bit draw by 2^-32 into [0, 1), returning the float
 * just below one for draws that would round up to 1.0. Also checks that drawUnitFloat and
 * drawFloatIn each consume exactly one generator output.
 */
#include "util/UniformDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

using Mossgrid::drawFloatIn;
using Mossgrid::drawUnitFloat;
using Mossgrid::unitFloatFromDraw;

TEST(UniformDraw, ScalesOneOutputIntoAHalfOpenUnitRange) {
    const float belowOne = std::nextafter(1.0f, 0.0f);
    struct Case {
        std::uint32_t draw;
        float expected;
    };
    const Case cases[] = {
        {0u, 0.0f},
        {1u, 0x1p-32f},
        {0x80000000u, 0.5f},
        {0xFFFFFF7Fu, belowOne}, // rounds down to 2^32 - 256
        {0xFFFFFF80u, belowOne}, // rounds up to 2^32, i.e. 1.0
        {0xFFFFFFFFu, belowOne},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unitFloatFromDraw(c.draw), c.expected) << c.draw;
    }
}

TEST(UniformDraw, TakesOneOutputPerValue) {
    // Both generators share a seed, so b replays a's outputs; the last comparison shows both
    // advanced by the same count.
    std::mt19937 a(4021);
    std::mt19937 b(4021);
    EXPECT_EQ(drawUnitFloat(a), unitFloatFromDraw(static_cast<std::uint32_t>(b())));
    EXPECT_EQ(drawFloatIn(a, -1.0f, 1.0f), -1.0f + 2.0f * unitFloatFromDraw(static_cast<std::uint32_t>(b())));
    EXPECT_EQ(a(), b());
}

} // namespace
