/*
 * Drives PlayerController with GLFW key events and a clock the test controls. It checks the
 * movement flags, the speed that update writes into the Player, the double tap of Space that
 * toggles flying, and the speed log. Each case builds the controller over a Player whose
 * onSurface, inWater and flying state pick the movement rules. setCamera supplies the look
 * direction that forward and strafe moves follow.
 */
#include "client/play/PlayerController.h"

#include "core/Player.h"
#include "net/WorldMessages.h"
#include "tests/support/TempDir.h"
#include "util/Logger.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Mossgrid::Player;
using Mossgrid::Client::PlayerController;
using Flags = Mossgrid::Net::MovementFlags;

namespace {

void expectNear(const Gl::Vector& actual, const Gl::Vector& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Searches on from one past each match, so overlapping matches are each counted.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// With this front, moving forward gives a speed along -z and strafing right a speed along +x.
const Gl::Vector north{0.0f, 0.0f, -1.0f};
const Gl::Vector up{0.0f, 1.0f, 0.0f};

// A player standing on the ground, its controller looking north, and a clock
// the test sets by hand.
class PlayerControllerTest : public ::testing::Test {
protected:
    PlayerControllerTest() {
        player.onSurface = true;
        controller.setCamera(north, up);
    }

    void press(int key) { controller.onKey(key, 0, GLFW_PRESS, 0); }
    void release(int key) { controller.onKey(key, 0, GLFW_RELEASE, 0); }
    void pressAt(double time, int key) {
        now = time;
        press(key);
    }
    std::string log() const { return Mossgrid::Test::TempDir::readFile(dir / "client.log"); }

    // Members are built in declaration order. The log file lies in dir, and the controller needs
    // the logger and the player already built. Its clock reads now on each call, so pressAt sets
    // the time before the key event arrives.
    Mossgrid::Test::TempDir dir;
    Vennick::Logger logger{(dir / "client.log").string(), Vennick::LogDetail};
    Player player{1};
    double now = 10.0;
    PlayerController controller{logger, &player, [this] { return now; }};
};

struct KeyStep {
    int key;
    int action;
};

TEST_F(PlayerControllerTest, KeyPairsSetAndClearTheirFlags) {
    const int P = GLFW_PRESS, R = GLFW_RELEASE, Rep = GLFW_REPEAT;
    struct Case {
        const char* name;
        std::vector<KeyStep> steps;
        std::uint32_t flags;
    };
    // Releasing either key of an opposed pair clears both directions, even while the other key is
    // still held. A repeat event for a released key sets nothing again.
    const std::vector<Case> cases{
        {"A", {{GLFW_KEY_A, P}}, Flags::Left},
        {"A and D", {{GLFW_KEY_A, P}, {GLFW_KEY_D, P}}, Flags::Left | Flags::Right},
        {"releasing D of A and D stops both", {{GLFW_KEY_A, P}, {GLFW_KEY_D, P}, {GLFW_KEY_D, R}}, 0},
        {"releasing W of W and S stops both", {{GLFW_KEY_W, P}, {GLFW_KEY_S, P}, {GLFW_KEY_W, R}}, 0},
        {"W and A", {{GLFW_KEY_W, P}, {GLFW_KEY_A, P}}, Flags::Forward | Flags::Left},
        {"S alone", {{GLFW_KEY_S, P}}, Flags::Backward},
        {"releasing A keeps W", {{GLFW_KEY_W, P}, {GLFW_KEY_A, P}, {GLFW_KEY_A, R}}, Flags::Forward},
        {"repeat after release changes nothing", {{GLFW_KEY_W, P}, {GLFW_KEY_W, R}, {GLFW_KEY_W, Rep}}, 0},
        {"Left Shift on land sprints", {{GLFW_KEY_LEFT_SHIFT, P}}, Flags::Sprint},
        {"Left Shift release", {{GLFW_KEY_LEFT_SHIFT, P}, {GLFW_KEY_LEFT_SHIFT, R}}, 0},
        {"Space", {{GLFW_KEY_SPACE, P}}, Flags::Up},
        {"Space release", {{GLFW_KEY_SPACE, P}, {GLFW_KEY_SPACE, R}}, 0},
        {"other keys do nothing", {{GLFW_KEY_E, P}, {GLFW_KEY_Q, P}, {GLFW_KEY_RIGHT_SHIFT, P}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh player and controller for each case, with a clock fixed at 0, so the flags of
        // one case never carry into the next.
        Player p(2);
        p.onSurface = true;
        PlayerController pc(logger, &p, [] { return 0.0; });
        for (const KeyStep& s : c.steps) {
            pc.onKey(s.key, 0, s.action, 0);
        }
        EXPECT_EQ(pc.flags(), c.flags);
    }
}

TEST_F(PlayerControllerTest, LeftWinsOverRightAndForwardOverBackward) {
    // With D and then A held, strafe follows A. Releasing D later clears A's direction too, and
    // releasing S clears W's.
    press(GLFW_KEY_D);
    expectNear(controller.moveStrafe(), {1, 0, 0});
    press(GLFW_KEY_A);
    expectNear(controller.moveStrafe(), {-1, 0, 0});
    press(GLFW_KEY_S);
    expectNear(controller.moveForward(), {0, 0, 1});
    press(GLFW_KEY_W);
    expectNear(controller.moveForward(), {0, 0, -1});
    release(GLFW_KEY_D);
    release(GLFW_KEY_S);
    expectNear(controller.moveStrafe(), {});
    expectNear(controller.moveForward(), {});
}

TEST_F(PlayerControllerTest, SpeedsOnLandInWaterAndFlying) {
    // Walking speed 12 split over two axes gives 12 / sqrt 2, about 8.49, on each, so a diagonal
    // walk is no faster than a straight one.
    const float diag = 12.0f / std::sqrt(2.0f);
    // Looking north and 45 degrees down. On land the move stays level at full speed; in water it
    // follows this direction, so 5 is split over y and z.
    const Gl::Vector downward{0.0f, -1.0f / std::sqrt(2.0f), -1.0f / std::sqrt(2.0f)};
    enum Place { Ground, Air, Water, Flying };
    struct Case {
        const char* name;
        Place place;
        Gl::Vector front;
        std::vector<int> keys;
        Gl::Vector speedBefore;
        Gl::Vector expected;
    };
    // On land the player walks at 12 and sprints at 20, level with the look, and a jump sets 10
    // up. With no key the horizontal speed is zeroed and the vertical speed kept, and in the air
    // nothing changes. In water the player swims at 5 along the look, and Shift sinks rather than
    // sprints. Flying moves at 12 and zeroes the vertical speed unless Space or Shift sets it.
    const std::vector<Case> cases{
        {"walk", Ground, north, {GLFW_KEY_W}, {}, {0, 0, -12}},
        {"sprint", Ground, north, {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_W}, {}, {0, 0, -20}},
        {"walk diagonally at walking speed", Ground, north, {GLFW_KEY_W, GLFW_KEY_A}, {}, {-diag, 0, -diag}},
        {"walk level while looking down", Ground, downward, {GLFW_KEY_W}, {}, {0, 0, -12}},
        {"jump", Ground, north, {GLFW_KEY_SPACE}, {}, {0, 10, 0}},
        {"no key stops, keeps the vertical speed", Ground, north, {}, {3, -2, 4}, {0, -2, 0}},
        {"no air control", Air, north, {GLFW_KEY_W, GLFW_KEY_SPACE}, {3, -7, 4}, {3, -7, 4}},
        {"swim where it looks",
         Water,
         downward,
         {GLFW_KEY_W},
         {},
         {0, -5 / std::sqrt(2.0f), -5 / std::sqrt(2.0f)}},
        {"no sprint in water", Water, north, {GLFW_KEY_W}, {}, {0, 0, -5}},
        {"swim up", Water, north, {GLFW_KEY_SPACE}, {0, -3, 0}, {0, 5, 0}},
        {"sink", Water, north, {GLFW_KEY_LEFT_SHIFT}, {}, {0, -5, 0}},
        {"drift without keys", Water, north, {}, {1, -1, 0}, {0, -1, 0}},
        {"fly forward and level", Flying, north, {GLFW_KEY_W}, {0, -3, 0}, {0, 0, -12}},
        {"fly up", Flying, north, {GLFW_KEY_SPACE}, {}, {0, 12, 0}},
        {"fly down", Flying, north, {GLFW_KEY_LEFT_SHIFT}, {}, {0, -12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player p(2);
        p.onSurface = c.place == Ground;
        p.inWater = c.place == Water;
        p.setFlying(c.place == Flying);
        p.speed = c.speedBefore;
        PlayerController pc(logger, &p, [] { return 0.0; });
        pc.setCamera(c.front, up);
        for (int key : c.keys) {
            pc.onKey(key, 0, GLFW_PRESS, 0);
        }
        // The speed reaches the player only through update, so key presses alone leave p.speed as
        // set above.
        pc.update(0.0);
        expectNear(p.speed, c.expected);
    }
}

TEST_F(PlayerControllerTest, DoubleTapOfSpaceWithinTheWindowTogglesFlying) {
    struct Case {
        const char* name;
        double first;
        double second;
        bool inWater;
        bool flies;
    };
    // A gap of 0.35 s (0.85 - 0.5) still toggles and 0.40 s does not; in water a double tap never
    // toggles. Without a toggle the second press still sets Up, as a jump or a swim upward.
    const std::vector<Case> cases{
        {"0.30 s apart", 1.0, 1.3, false, true},
        {"exactly the window", 0.5, 0.85, false, true},
        {"0.40 s apart", 1.0, 1.4, false, false},
        {"in water, however quick", 1.0, 1.05, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player p(2);
        p.onSurface = !c.inWater;
        p.inWater = c.inWater;
        double t = 0.0;
        PlayerController pc(logger, &p, [&t] { return t; });
        pc.setCamera(north, up);
        // The clock is set before each press because the controller reads it when the key event
        // arrives.
        t = c.first;
        pc.onKey(GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
        pc.onKey(GLFW_KEY_SPACE, 0, GLFW_RELEASE, 0);
        t = c.second;
        pc.onKey(GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
        EXPECT_EQ(p.flying, c.flies);
        EXPECT_EQ(p.walking, !c.flies);
        // Toggling on also holds Up, so the flying player rises at 12 from the second press.
        if (c.flies) {
            EXPECT_EQ(pc.flags(), Flags::Flying | Flags::Up);
            EXPECT_EQ(pc.verticalSpeed(), 12.0f);
        } else {
            EXPECT_EQ(pc.flags() & Flags::Flying, 0u);
            EXPECT_EQ(pc.flags() & Flags::Up, Flags::Up);
        }
    }
}

TEST_F(PlayerControllerTest, DoubleTapWhileFlyingStopsFlyingAndAThirdTapStartsAfresh) {
    pressAt(1.0, GLFW_KEY_SPACE);
    pressAt(1.2, GLFW_KEY_SPACE);
    ASSERT_TRUE(player.flying);
    press(GLFW_KEY_LEFT_SHIFT);
    EXPECT_EQ(controller.flags(), Flags::Flying | Flags::Down);
    EXPECT_EQ(controller.verticalSpeed(), -12.0f);
    release(GLFW_KEY_LEFT_SHIFT);

    // The tap that toggles is no first tap of another double tap.
    pressAt(1.3, GLFW_KEY_SPACE);
    // Although this press comes 0.1 s after the toggling press, flying stays on and Space keeps
    // rising at 12.
    EXPECT_TRUE(player.flying);
    EXPECT_EQ(controller.verticalSpeed(), 12.0f);
    // 1.5 is 0.2 s after 1.3, inside the window, so this pair toggles flying off and clears every
    // flag and the vertical speed.
    pressAt(1.5, GLFW_KEY_SPACE);
    EXPECT_FALSE(player.flying);
    EXPECT_TRUE(player.walking);
    EXPECT_EQ(controller.flags(), 0u);
    EXPECT_EQ(controller.verticalSpeed(), 0.0f);

    // Falling again: the controller leaves the speed to the physics.
    player.onSurface = false;
    player.speed = {0, -4, 0};
    controller.update(now);
    expectNear(player.speed, {0, -4, 0});
}

TEST_F(PlayerControllerTest, ClearingTheInputKeepsOnlyFlying) {
    pressAt(1.0, GLFW_KEY_SPACE);
    pressAt(1.1, GLFW_KEY_SPACE);
    press(GLFW_KEY_W);
    press(GLFW_KEY_A);
    // Clearing drops W, A and the Up set by the toggling press but keeps flying, so the next
    // update writes zero speed, as flying with no input does.
    controller.clearMovementInput();
    EXPECT_EQ(controller.flags(), Flags::Flying);
    EXPECT_EQ(controller.verticalSpeed(), 0.0f);
    controller.update(now);
    expectNear(player.speed, {});
}

TEST_F(PlayerControllerTest, LogsTheSpeedOnlyWhenItChanges) {
    // The player starts at rest, so both updates compute the zero speed it already has and write
    // no log line.
    controller.update(now);
    controller.update(now);
    EXPECT_EQ(countOf(log(), "setSpeed: "), 0u);

    press(GLFW_KEY_W);
    // The second update computes the same -12 again, so only one line is added. Releasing W brings
    // the speed back to zero and adds the second line.
    controller.update(now);
    controller.update(now);
    EXPECT_EQ(countOf(log(), "setSpeed: "), 1u);
    EXPECT_NE(log().find("PlayerController"), std::string::npos);
    EXPECT_NE(log().find("setSpeed: [0, 0, -12]"), std::string::npos);

    release(GLFW_KEY_W);
    controller.update(now);
    EXPECT_EQ(countOf(log(), "setSpeed: "), 2u);
}

TEST_F(PlayerControllerTest, AnUnusableCameraNeverGivesANonFiniteSpeed) {
    const float nan = std::nanf("");
    // A NaN front is rejected and the previous front, north, is kept.
    controller.setCamera({nan, 0, 0}, up);
    EXPECT_EQ(controller.front(), north);

    // Looking straight up: no level direction and no sideways direction.
    controller.setCamera(up, up);
    // With the front equal to up, W and D have no direction to move along, and the speed must come
    // out as zero.
    press(GLFW_KEY_W);
    press(GLFW_KEY_D);
    controller.update(now);
    EXPECT_TRUE(std::isfinite(player.speed.x) && std::isfinite(player.speed.y) &&
                std::isfinite(player.speed.z));
    expectNear(player.speed, {});
}

} // namespace
