/*
 * Checks mouse look. CameraLook turns cursor positions into yaw and pitch at 0.2 degrees a pixel
 * and derives the front vector from them. zoomedFov narrows or widens the field of view by a
 * scroll offset. A cursor reset makes the next position only a new reference, so a jump after
 * recapture does not turn the view. Non-finite input is dropped rather than stored.
 */
#include "client/play/CameraLook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using Mossgrid::Client::CameraLook;
using Mossgrid::Client::frontFromAngles;
using Mossgrid::Client::zoomedFov;

namespace {

void expectNear(const Gl::Vector& actual, const Gl::Vector& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Returns the sine of an angle in degrees, used for the expected height of the front vector.
float sinDegrees(float degrees) {
    return std::sin(degrees * std::numbers::pi_v<float> / 180.0f);
}

// A yaw of -90 points the front along -z.
TEST(CameraLook, StartsLookingAlongMinusZ) {
    const CameraLook look;
    EXPECT_EQ(look.yaw(), -90.0f);
    EXPECT_EQ(look.pitch(), 0.0f);
    EXPECT_EQ(look.front(), (Gl::Vector{0, 0, -1}));
    EXPECT_TRUE(look.cursorResetPending());
}

TEST(CameraLook, TheFirstCursorEventAfterAResetOnlyRecordsThePosition) {
    CameraLook look;
    look.onCursorPos(500, 300);
    EXPECT_FALSE(look.cursorResetPending());
    EXPECT_EQ(look.yaw(), -90.0f);
    EXPECT_EQ(look.pitch(), 0.0f);

    // Right by 10 pixels, up by 5: 0.2 degrees a pixel, up looks up.
    look.onCursorPos(510, 295);
    EXPECT_FLOAT_EQ(look.yaw(), -88.0f);
    EXPECT_FLOAT_EQ(look.pitch(), 1.0f);
    expectNear(look.front(), frontFromAngles(-88.0f, 1.0f));

    look.requestCursorReset();
    look.onCursorPos(0, 1000);
    EXPECT_FLOAT_EQ(look.yaw(), -88.0f);
    EXPECT_FLOAT_EQ(look.pitch(), 1.0f);
}

// 69.9 plus 1 degree from 5 pixels up is clamped to 70, and a turn of -500 reaches the lower limit
// of -70.
TEST(CameraLook, PitchIsClampedAndYawNeverWrapped) {
    CameraLook look;
    look.setAngles(0.0f, 69.9f);
    look.onCursorPos(0, 0);
    look.onCursorPos(0, -5);
    EXPECT_EQ(look.pitch(), 70.0f);
    EXPECT_NEAR(look.front().y, sinDegrees(70.0f), 1e-6f);

    look.turn(0.0f, -500.0f);
    EXPECT_EQ(look.pitch(), -70.0f);

    // Each event moves 1000 pixels right, which is 200 degrees, so twenty of them reach 4000
    // degrees with no wrap. The front matches 400 degrees, which is the same direction.
    for (int i = 1; i <= 20; ++i) {
        look.onCursorPos(i * 1000.0, -5);
    }
    EXPECT_FLOAT_EQ(look.yaw(), 4000.0f);
    expectNear(look.front(), frontFromAngles(4000.0f - 3600.0f, -70.0f));
}

TEST(CameraLook, NonFiniteAnglesAndPositionsAreIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CameraLook look;
    look.setAngles(30.0f, 10.0f);

    // Each angle is checked on its own: a NaN yaw is dropped while the finite pitch is still
    // taken.
    look.setAngles(nan, 20.0f);
    EXPECT_EQ(look.yaw(), 30.0f);
    EXPECT_EQ(look.pitch(), 20.0f);
    look.setAngles(40.0f, inf);
    EXPECT_EQ(look.yaw(), 40.0f);
    EXPECT_EQ(look.pitch(), 20.0f);
    look.turn(-inf, nan);
    EXPECT_EQ(look.yaw(), 40.0f);
    EXPECT_EQ(look.pitch(), 20.0f);
    // A turn that would overflow the angle.
    look.setAngles(std::numeric_limits<float>::max(), 20.0f);
    look.turn(std::numeric_limits<float>::max(), 0.0f);
    EXPECT_TRUE(std::isfinite(look.yaw()));

    look.setAngles(40.0f, 20.0f);
    // A NaN position asks for a cursor reset. An infinite one is skipped, so the 10 pixels from
    // 100 to 110 turn the yaw from 40 to 42.
    look.onCursorPos(std::nan(""), 0);
    EXPECT_TRUE(look.cursorResetPending());
    look.onCursorPos(100, 100);
    look.onCursorPos(std::numeric_limits<double>::infinity(), 100);
    look.onCursorPos(110, 100);
    EXPECT_FLOAT_EQ(look.yaw(), 42.0f);
    expectNear(look.front(), frontFromAngles(42.0f, 20.0f));
}

// The expected vectors follow (cos yaw cos pitch, sin pitch, sin yaw cos pitch).
TEST(CameraLook, FrontFromAngles) {
    expectNear(frontFromAngles(0, 0), {1, 0, 0});
    expectNear(frontFromAngles(90, 0), {0, 0, 1});
    expectNear(frontFromAngles(-90, 0), {0, 0, -1});
    expectNear(frontFromAngles(180, 45), {-std::sqrt(0.5f), std::sqrt(0.5f), 0});
}

// The new field of view is the old one minus the offset, clamped to 1..179: 45 - 5 = 40 and 45 +
// 0.5 = 45.5. A non-finite offset keeps the old value, while a huge finite one clamps to 1.
TEST(CameraLook, ScrollZoomStaysWithinOneAndHundredSeventyNineDegrees) {
    struct Case {
        float fov;
        double offset;
        float expected;
    };
    const std::vector<Case> cases{
        {45, 50, 1},
        {45, -200, 179},
        {45, 5, 40},
        {45, -0.5, 45.5f},
        {2, 1, 1},
        {45, std::numeric_limits<double>::quiet_NaN(), 45},
        {45, std::numeric_limits<double>::infinity(), 45},
        {45, 1e300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " by " << c.offset);
        EXPECT_EQ(zoomedFov(c.fov, c.offset), c.expected);
    }
}

} // namespace
