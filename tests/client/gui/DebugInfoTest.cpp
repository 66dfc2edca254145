/*
 * Tests the debug window's text and refresh timing against a clock the test sets. Frames are
 * counted with their draw times, and refreshText rebuilds the text from the frame rate, the
 * player's position and speed, the average draw time and, once a status is set, survival lines.
 * The text follows the player from 100 ms after the last refresh, while the rate is measured over
 * at least 500 ms.
 */
#include "client/gui/DebugInfoComponent.h"

#include "core/Player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace {

using Mossgrid::Player;
using Mossgrid::Client::DebugInfoComponent;
using Mossgrid::Net::SurvivalStatus;

// One millisecond in the clock's nanosecond unit, so 1000 * ms is one second.
constexpr std::int64_t ms = 1'000'000;

// The window with a clock the test sets, showing a player that stands still.
class DebugInfoTest : public testing::Test {
protected:
    DebugInfoTest() {
        player.position = {1.5f, 2.0f, -3.0f};
        player.speed = {0.0f, -0.25f, 1.0f};
        window.setPlayer(&player, &mutex);
    }

    void frames(int count, float drawMs) {
        for (int i = 0; i < count; ++i) {
            window.addDrawTime(drawMs);
            window.countFrame();
        }
    }

    std::string refreshAt(std::int64_t time) {
        now = time;
        window.refreshText();
        return window.getText();
    }

    std::int64_t now = 0;
    Player player{1};
    std::mutex mutex;
    // The clock returns the fixture's now, so refreshAt moves time just by assigning it.
    DebugInfoComponent window{[this] { return now; }};
};

TEST_F(DebugInfoTest, TextAndItsRefreshIntervals) {
    frames(30, 2.0f);
    EXPECT_EQ(refreshAt(1000 * ms), "FPS: 30.00\n"
                                    "Player pos: [1.50000, 2.00000, -3.00000]\n"
                                    "Player speed: [0.00000, -0.25000, 1.00000]\n"
                                    "Draw time (ms): 2.000");

    // Under 100 ms the text stays; from 100 ms it follows the player, while
    // the rate waits for 500 ms.
    player.position.x = 7.0f;
    frames(5, 1.0f);
    const std::string first = window.getText();
    // 1099 ms is 99 ms after the 1000 ms refresh, so the text stays as it was although the player
    // moved.
    EXPECT_EQ(refreshAt(1099 * ms), first);
    const std::string second = refreshAt(1100 * ms);
    EXPECT_EQ(second.substr(0, 31), "FPS: 30.00\nPlayer pos: [7.00000");
    EXPECT_FLOAT_EQ(window.getFps(), 30.0f);

    // The five frames before the 1100 ms refresh still count, because the rate window runs from
    // the 1000 ms refresh: 10 frames over 500 ms give 20 FPS, and their draw times average 1 ms.
    frames(5, 1.0f);
    refreshAt(1500 * ms);
    EXPECT_FLOAT_EQ(window.getFps(), 20.0f); // 10 frames in 500 ms
    EXPECT_FLOAT_EQ(window.getAverageDrawTimeMs(), 1.0f);
}

// With no frame counted since the last refresh, the draw time added is not used: the average reads
// 0 and the rate 0.00.
TEST_F(DebugInfoTest, NoFrameCountedShowsZeroDrawTime) {
    refreshAt(1000 * ms);
    window.addDrawTime(3.0f); // time added while no frame was drawn
    const std::string text = refreshAt(1600 * ms);
    EXPECT_FLOAT_EQ(window.getAverageDrawTimeMs(), 0.0f);
    EXPECT_NE(text.find("FPS: 0.00\n"), std::string::npos);
    EXPECT_NE(text.find("Draw time (ms): 0.000"), std::string::npos);
}

// A clock earlier than the last refresh still triggers a refresh, and the rate window restarts at
// 1000 ms. The four frames before it are not carried over, so the ten frames by 1500 ms give 20
// FPS.
TEST_F(DebugInfoTest, ClockSetBackStillRefreshes) {
    refreshAt(5000 * ms);
    player.position.y = 9.0f;
    frames(4, 2.0f);
    EXPECT_NE(refreshAt(1000 * ms).find("[1.50000, 9.00000"), std::string::npos);
    // The measurement restarts from the new time.
    frames(10, 2.0f);
    refreshAt(1500 * ms);
    EXPECT_FLOAT_EQ(window.getFps(), 20.0f);
}

TEST_F(DebugInfoTest, NothingWithoutAPlayer) {
    window.setPlayer(nullptr, nullptr);
    EXPECT_EQ(refreshAt(1000 * ms), "");
}

TEST_F(DebugInfoTest, SurvivalLinesAndWindowHeight) {
    EXPECT_EQ(window.windowHeight(), 100.0f);

    SurvivalStatus status;
    window.setStatus(status);
    EXPECT_EQ(window.windowHeight(), 125.0f);
    std::string text = refreshAt(1000 * ms);
    EXPECT_EQ(text.substr(text.find("\n\n")), "\n\nSurvival: disabled");

    status.enabled = true;
    status.health = 50.0;
    status.maxHealth = 100.0;
    status.waterMl = 1000.0;
    status.packCapacityMl = 2000.0;
    status.pendingThirstMl = 500.0;
    status.emptySeconds = 40.0; // left over from an earlier empty pack
    status.emptyGraceSeconds = 30.0;
    window.setStatus(status);
    EXPECT_EQ(window.windowHeight(), 210.0f);
    text = refreshAt(1100 * ms);
    EXPECT_EQ(text.substr(text.find("\n\n")), "\n\nSurvival: enabled"
                                              "\nHealth: 50.00 / 100.00 (50.00%)"
                                              "\nPack water: 1000.00 / 2000.00 ml"
                                              "\nPending thirst: 500.00 ml"
                                              "\nEffective water: 500.00 ml (25.00%)"
                                              "\nEmpty time: 40.00 s"
                                              "\nGrace remaining: 0.00 s"
                                              "\nSurvival state: hydrated");
}

} // namespace
