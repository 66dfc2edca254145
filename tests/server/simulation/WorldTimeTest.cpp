/*
 * Tests the world clock, kept as a count of days in a double. The tests cover how it advances per
 * tick, how a start time and a day phase map onto it, what Net::TimeUpdate is built from it, and
 * how it is saved to and loaded from a TOML file in a state directory. The TimeFiles fixture gives
 * each test its own directory and log file, so file contents and logged lines can be checked
 * exactly.
 */
#include "server/simulation/WorldTime.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

using namespace Mossgrid::Server;
using Mossgrid::Test::TempDir;
using Time = ServerConfig::TimeSection;

namespace {

// Splits text into lines without their newlines, so single lines of a file or a log can be
// compared.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// A state directory with its own log file under the tag "Time".
struct TimeFiles : ::testing::Test {
    TempDir dir;
    std::filesystem::path data = dir / "world-data";
    // Lines logged through the context below go to server.log in the temporary directory with the
    // tag Time.
    std::unique_ptr<Vennick::Logger> logger =
        std::make_unique<Vennick::Logger>((dir / "server.log").string(), 3);
    Vennick::LoggerContext log{logger.get(), "Time"};
    // Default time settings; the load tests rely on these giving a start time of 0.3 and no pause.
    Time time;

    std::filesystem::path file() const { return data / "world-time.toml"; }
    void writeState(const std::string& text) {
        std::filesystem::create_directories(data);
        TempDir::writeFile(file(), text);
    }
    std::vector<std::string> logLines() const { return lines(TempDir::readFile(dir / "server.log")); }
};

} // namespace

TEST(WorldTime, ClockAdvancesByTheDayLengthUnlessStopped) {
    Time time;
    // The default day lasts 1200 seconds, so one 0.05-second tick adds 0.05 / 1200 = 1/24000 of a
    // day, and 24000 ticks add one full day.
    EXPECT_DOUBLE_EQ(advanceWorldTime(0.0, time, 0.05), 1.0 / 24000.0);
    double days = 0.0;
    for (int tick = 0; tick < 24000; ++tick) {
        days = advanceWorldTime(days, time, 0.05);
    }
    EXPECT_NEAR(days, 1.0, 1e-9);

    // Day lengths of 0.01 minutes, zero, negative or NaN all count as one second, so a 0.05 tick
    // adds 0.05 days and the update reports 1 second.
    for (double minutes : {0.01, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        time.dayLengthMinutes = minutes;
        EXPECT_DOUBLE_EQ(advanceWorldTime(2.0, time, 0.05), 2.05) << minutes;
        EXPECT_EQ(makeTimeUpdate(2.0, time).dayLengthSeconds, 1.0f);
    }
    // Both a paused clock and a disabled clock hold the time, and either one is reported as
    // paused.
    time = Time{};
    time.paused = true;
    EXPECT_EQ(advanceWorldTime(2.5, time, 0.05), 2.5);
    EXPECT_TRUE(makeTimeUpdate(2.5, time).paused);
    time = Time{};
    time.enabled = false;
    EXPECT_EQ(advanceWorldTime(2.5, time, 0.05), 2.5);
    EXPECT_TRUE(makeTimeUpdate(2.5, time).paused);
    EXPECT_FALSE(makeTimeUpdate(2.5, Time{}).paused);
}

TEST(WorldTime, StartPhaseAndMessage) {
    struct Case {
        double start, phase;
    };
    // Start times wrap into a single day: 2.75 and -0.25 both give 0.75, while whole numbers, NaN,
    // infinity and a tiny negative value all give 0.
    for (const Case& c : {Case{0.30, 0.30}, Case{2.75, 0.75}, Case{-0.25, 0.75}, Case{-3.0, 0.0},
                          Case{1.0, 0.0}, Case{std::numeric_limits<double>::quiet_NaN(), 0.0},
                          Case{std::numeric_limits<double>::infinity(), 0.0}, Case{-1e-300, 0.0}}) {
        const double days = worldTimeStart(c.start);
        EXPECT_GE(days, 0.0) << c.start;
        EXPECT_LT(days, 1.0) << c.start;
        EXPECT_EQ(makeTimeUpdate(days, Time{}).dayPhase, static_cast<float>(c.phase)) << c.start;
        EXPECT_EQ(makeTimeUpdate(days, Time{}).day, 0u);
    }

    // Day 3.75 splits into day 3 and phase 0.75, and a day count too large for 64 bits saturates
    // at the largest value.
    const Mossgrid::Net::TimeUpdate sunset = makeTimeUpdate(3.75, Time{});
    EXPECT_EQ(sunset.day, 3u);
    EXPECT_EQ(sunset.dayPhase, 0.75f);
    EXPECT_EQ(sunset.dayLengthSeconds, 1200.0f);
    EXPECT_EQ(makeTimeUpdate(1e30, Time{}).day, std::numeric_limits<std::uint64_t>::max());

    // withDayPhase keeps the whole day and replaces the fraction, so 7.3 with phase 0.75 gives
    // 7.75.
    EXPECT_EQ(withDayPhase(7.3, 0.75), 7.75);
    EXPECT_EQ(withDayPhase(0.9, 0.0), 0.0);
}

TEST(WorldTime, LunarPhase) {
    Time time;
    // The default phase starts at 0.5 and repeats every 28 days: day 7 adds a quarter to reach
    // 0.75, and day 14 wraps 1.0 around to 0.
    EXPECT_EQ(makeTimeUpdate(0.0, time).lunarPhase, 0.5f);
    EXPECT_EQ(makeTimeUpdate(14.0, time).lunarPhase, 0.0f);
    EXPECT_EQ(makeTimeUpdate(28.0, time).lunarPhase, 0.5f);
    EXPECT_EQ(makeTimeUpdate(7.0, time).lunarPhase, 0.75f);
    time.lunarMonthDays = 0; // counts as one day
    EXPECT_EQ(makeTimeUpdate(2.25, time).lunarPhase, 0.75f);
    time.lunarPhaseOffset = std::numeric_limits<double>::infinity();
    // With an infinite offset the phase is 0.25, the fraction of 2.25 days with no shift added.
    EXPECT_EQ(makeTimeUpdate(2.25, time).lunarPhase, 0.25f);
}

TEST_F(TimeFiles, RoundTripWithExactNumbers) {
    // Values are written with 17 significant digits, so 0.3 appears as 0.29999999999999999 and
    // every double reads back unchanged.
    ASSERT_TRUE(saveWorldTime(data, {0.3, false}, log));
    EXPECT_EQ(TempDir::readFile(file()), "[time]\nabsolute_days = 0.29999999999999999\npaused = false\n");
    for (const WorldTimeState state :
         {WorldTimeState{12.0, true}, WorldTimeState{0.1, false},
          WorldTimeState{4.1666666666666672e-05, true}, WorldTimeState{123456.78901234567, false}}) {
        ASSERT_TRUE(saveWorldTime(data, state, log));
        EXPECT_EQ(loadWorldTime(data, time, log), state);
    }
    EXPECT_EQ(lines(TempDir::readFile(file()))[1], "absolute_days = 123456.78901234567");
    // A whole count beyond 2^53 is written as an integer and still read back.
    ASSERT_TRUE(saveWorldTime(data, {1e16, false}, log));
    EXPECT_EQ(lines(TempDir::readFile(file()))[1], "absolute_days = 10000000000000000");
    EXPECT_EQ(loadWorldTime(data, time, log), (WorldTimeState{1e16, false}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(TimeFiles, MissingFileOrPersistenceOffStartsFromTheConfiguration) {
    time.startTime = 2.75;
    time.paused = true;
    // With no file, the configured start of 2.75 wraps to 0.75 and the configured pause is used.
    EXPECT_EQ(loadWorldTime(data, time, log), (WorldTimeState{0.75, true}));
    writeState("[time]\nabsolute_days = 40.5\npaused = false\n");
    // With persistence off, an existing file is ignored.
    time.persist = false;
    EXPECT_EQ(loadWorldTime(data, time, log), (WorldTimeState{0.75, true}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(TimeFiles, SavedValuesAreTakenOrRepaired) {
    struct Case {
        const char* text;
        WorldTimeState expected;
    };
    // Configured start 0.3, not paused.
    for (const Case& c : {
             // Each key falls back on its own. Negative days clamp to 0, a string or an integer
             // above 2^53 gives the start time 0.3, and the integers 1 and 0 count as flags. Keys
             // outside the time table, or a file with no time table, are ignored without logging,
             // and the file stays in place.
             Case{"[time]\nabsolute_days = 12\npaused = true\n", {12.0, true}},
             Case{"[time]\nabsolute_days = -3.5\n", {0.0, false}},
             Case{"[time]\nabsolute_days = \"noon\"\npaused = 1\n", {0.3, true}},
             Case{"[time]\nabsolute_days = 9007199254740993\npaused = 0\n", {0.3, false}},
             Case{"[time]\npaused = \"yes\"\n", {0.3, false}},
             Case{"absolute_days = 5.0\n", {0.3, false}},
             Case{"time = 5\n", {0.3, false}},
             Case{"[time]\nabsolute_days = 2.5\nunknown = 1\n[other]\nx = 1\n", {2.5, false}},
         }) {
        writeState(c.text);
        EXPECT_EQ(loadWorldTime(data, time, log), c.expected) << c.text;
        EXPECT_TRUE(std::filesystem::exists(file())) << c.text;
    }
    EXPECT_TRUE(logLines().empty());
}

TEST_F(TimeFiles, UnusableFileIsLoggedOnceAndKeptAside) {
    const char* texts[] = {
        "[time]\nabsolute_days = = 3\n", "[time]\nabsolute_days = nan\npaused = true\n",
        "[time]\nabsolute_days = inf\n",
        "[time]\nabsolute_days = 1e30\npaused = true\n", // a day count beyond 64 bits
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::filesystem::remove_all(dir / "server.log");
        logger = std::make_unique<Vennick::Logger>((dir / "server.log").string(), 3);
        log.logger = logger.get();
        std::filesystem::remove_all(data);
        writeState(text);

        // Syntax errors, NaN, infinity and day counts beyond 64 bits make the whole file unusable.
        // The configured start is used, one level 1 line is logged, and the file is renamed with a
        // .bad suffix.
        EXPECT_EQ(loadWorldTime(data, time, log), (WorldTimeState{0.3, false}));
        const auto logged = logLines();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("level 1 Time ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find("cannot load persisted world time: "), std::string::npos) << logged[0];
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_EQ(TempDir::readFile(data / "world-time.toml.bad"), text);

        // The next save starts a fresh file and keeps the broken one.
        ASSERT_TRUE(saveWorldTime(data, {1.5, false}, log));
        EXPECT_EQ(loadWorldTime(data, time, log), (WorldTimeState{1.5, false}));
        EXPECT_EQ(TempDir::readFile(data / "world-time.toml.bad"), text);
    }
}

TEST_F(TimeFiles, FailedSaveIsLoggedAndReported) {
    // A file where the directory should be makes the save fail; saveWorldTime returns false and
    // logs one line instead of throwing.
    TempDir::writeFile(data, "a file where the directory should be");
    EXPECT_FALSE(saveWorldTime(data, {1.5, false}, log));
    const auto logged = logLines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("level 1 Time ", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find("cannot persist world time: "), std::string::npos) << logged[0];
}
