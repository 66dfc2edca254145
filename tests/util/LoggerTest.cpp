/*
 * Tests for Logger and LoggerContext that write into a temporary file and read the lines back.
 * They check that only lines at or below the logger's level are written, and that filtered lines
 * never run their formatting callback. Each line must have the shape "level <n> <tag> <local time>
 * <text>". Other tests cover truncation on open, the error for a path that cannot be opened, a
 * fresh stream state per line, silent drops on a full device, whole lines from concurrent threads,
 * and a context without a logger.
 */
#include "util/Logger.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using Mossgrid::Test::TempDir;
using Vennick::Logger;
using Vennick::LoggerContext;

namespace {

// Splits the file's whole text at newlines with getline, so a trailing newline adds no empty entry
// and a last line without one still counts.
std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::istringstream in(TempDir::readFile(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One parsed line; the time stays as its 19-character text so parseLocal can turn it into a
// time_t.
struct LogLine {
    std::string level, tag, time, text;
};

// Splits "level <n> <tag> YYYY-MM-DD HH:MM:SS <text>"; false when the line has another shape.
bool parseLine(const std::string& line, LogLine& out) {
    std::istringstream in(line);
    std::string word;
    // The tag must be followed by exactly one blank, because the stamp is read next at a fixed
    // width and any extra blank would shift it.
    if (!(in >> word) || word != "level" || !(in >> out.level >> out.tag) || in.get() != ' ') {
        return false;
    }
    // 19 is the length of "YYYY-MM-DD HH:MM:SS", so read can fill the string's buffer directly.
    out.time.resize(19);
    if (!in.read(out.time.data(), 19) || in.get() != ' ') {
        return false;
    }
    // Each 'd' accepts any digit; every other character, the '-', ' ' and ':', must appear exactly
    // as written.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = out.time[i] >= '0' && out.time[i] <= '9';
        if (shape[i] == 'd' ? !digit : out.time[i] != shape[i]) {
            return false;
        }
    }
    // getline takes the rest of the line, so the text keeps its inner blanks and is empty when
    // nothing follows the blank after the time.
    std::getline(in, out.text);
    // The level must be a single digit from 1 to 5, so "0", "6" or "12" fail the parse.
    return out.level.size() == 1 && out.level[0] >= '1' && out.level[0] <= '5';
}

// Reads the stamp as local time; tm_isdst of -1 lets mktime settle daylight saving, so the result
// compares directly with time(nullptr).
std::time_t parseLocal(const std::string& stamp) {
    std::tm tm{};
    std::istringstream in(stamp);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace

TEST(Logger, WritesOnlyLinesAtOrBelowItsLevelAndFormatsOnlyThose) {
    // A zone far from UTC, so a time written in UTC would not pass for local time.
    ::setenv("TZ", "XYZ-05:30", 1);
    ::tzset();
    TempDir dir;
    const auto file = dir / "server.log";
    // time() truncates to whole seconds like the stamps do, so before and after bracket every
    // written stamp.
    const std::time_t before = std::time(nullptr);
    {
        // At level 3, levels 1 to 3 are written; the expected lines show LogSaving as level 3, and
        // LogTrace and 5 are dropped.
        Logger logger(file.string(), 3);
        int tracesFormatted = 0;
        logger.log(Vennick::LogSaving, "WorldStore", [](std::ostream& out) { out << "saving chunk " << 5; });
        logger.log(Vennick::LogTrace, "WorldEngine", [&](std::ostream&) { ++tracesFormatted; });
        logger.log(5, "WorldEngine", [&](std::ostream&) { ++tracesFormatted; });
        logger.log(1, "Host", [](std::ostream&) {});
        // Both dropped calls left the counter at zero, which shows the filter runs before any
        // formatting.
        EXPECT_EQ(tracesFormatted, 0);

        // The context adds its tag "Weather" to each line it logs, in both the text form and the
        // callback form.
        LoggerContext context{&logger, "Weather"};
        context.log(Vennick::LogEvent, "cloud formed");
        context.log(Vennick::LogTrace, "never written");
        context.log(Vennick::LogFailure, [](std::ostream& out) { out << "code " << 7; });
    }
    // The logger's scope has ended before the file is read, so all its lines are in the file.
    const std::time_t after = std::time(nullptr);

    const auto lines = readLines(file);
    // Four lines: the LogTrace and level-5 calls on the logger and the LogTrace on the context are
    // all filtered out.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"3", "WorldStore", "saving chunk 5"},
        {"1", "Host", ""},
        {"2", "Weather", "cloud formed"},
        {"1", "Weather", "code 7"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LogLine parsed;
        ASSERT_TRUE(parseLine(lines[i], parsed)) << lines[i];
        EXPECT_EQ(parsed.level, std::get<0>(expected[i]));
        EXPECT_EQ(parsed.tag, std::get<1>(expected[i]));
        EXPECT_EQ(parsed.text, std::get<2>(expected[i]));
        // With the zone set 5:30 from UTC, a stamp written in UTC would fall hours outside
        // [before, after] and fail here.
        const std::time_t stamp = parseLocal(parsed.time);
        EXPECT_GE(stamp, before) << parsed.time;
        EXPECT_LE(stamp, after) << parsed.time;
    }
    // An empty text leaves the blank after the time as the line's end.
    EXPECT_EQ(lines[1].back(), ' ');
    ::unsetenv("TZ");
    ::tzset();
}

TEST(Logger, TruncatesAnExistingFileAndFailsOnAnUnopenablePath) {
    TempDir dir;
    const auto file = dir / "client.log";
    TempDir::writeFile(file, "old line\nanother old line\n");
    {
        Logger logger(file.string(), 3);
        // The file is already empty before any line is logged, so truncation happens when the
        // logger opens the file, not on the first write.
        EXPECT_EQ(TempDir::readFile(file), "");
        logger.log(2, "Client", [](std::ostream& out) { out << "new"; });
    }
    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // The text follows a single blank after the time.
    EXPECT_TRUE(lines[0].ends_with(" new"));

    // The failure names the file.
    const std::string missing = (dir / "missing" / "x.log").string();
    try {
        Logger unopened(missing, 3);
        ADD_FAILURE() << "opened " << missing;
    } catch (const std::ios_base::failure& e) {
        // rfind at position 0 tests for a prefix: the message must begin with the file name and
        // the system's reason, and may carry more after them.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Cannot open log file '" + missing + "': No such file or directory", 0),
                  0u)
            << e.what();
    }
}

// A writer that throws must leave no partial line behind, and stream flags set by one line must
// not carry into the next.
TEST(Logger, EachLineStartsFromACleanStream) {
    TempDir dir;
    const auto file = dir / "log";
    Logger logger(file.string(), 3);
    EXPECT_THROW(logger.log(1, "A",
                            [](std::ostream& out) {
                                out << "half a line";
                                throw std::runtime_error("writer failed");
                            }),
                 std::runtime_error);
    logger.log(1, "A",
               [](std::ostream& out) { out << std::hex << std::setprecision(2) << 255 << ' ' << 1.2345; });
    logger.log(1, "B", [](std::ostream& out) { out << 255 << ' ' << 1.2345; });

    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    // Only two lines exist, so "half a line" from the throwing writer never reached the file.
    EXPECT_TRUE(lines[0].ends_with(" ff 1.2")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("level 1 B ")) << lines[1];
    // Decimal output and the default precision of 6 give "255 1.2345", so line A's hex and
    // precision did not leak into line B.
    EXPECT_TRUE(lines[1].ends_with(" 255 1.2345")) << lines[1];
}

// Every write to /dev/full fails for lack of space; the logger must swallow the failure.
TEST(Logger, FullDiskDropsLinesWithoutThrowing) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    Logger logger("/dev/full", 3);
    int written = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NO_THROW(logger.log(1, "WorldStore", [&](std::ostream& out) { out << "line " << ++written; }));
    }
    // The callback still ran on each call, so a failed write does not stop lines from being
    // formatted.
    EXPECT_EQ(written, 3);
}

TEST(Logger, LinesOfConcurrentThreadsStayWhole) {
    TempDir dir;
    const auto file = dir / "log";
    constexpr int threads = 4;
    constexpr int perThread = 200;
    {
        Logger logger(file.string(), 3);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&logger, t] {
                LoggerContext context{&logger, "T" + std::to_string(t)};
                for (int i = 0; i < perThread; ++i) {
                    // Each line repeats its thread and index twenty times, so text mixed in from
                    // another thread in mid-line would break the comparison.
                    context.log(2, [&](std::ostream& out) {
                        for (int k = 0; k < 20; ++k) {
                            out << t << ':' << i << ' ';
                        }
                        out << "end";
                    });
                }
            });
        }
        for (auto& w : workers) {
            w.join();
        }
    }
    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    // next[t] is the index the next line from thread t must carry; together with the total count,
    // this shows each thread's lines are whole, in order, and never missing or doubled.
    std::vector<int> next(threads, 0);
    for (const auto& line : lines) {
        LogLine parsed;
        ASSERT_TRUE(parseLine(line, parsed)) << line;
        // Tags are "T" followed by the thread number.
        const int t = std::stoi(parsed.tag.substr(1));
        std::string text;
        for (int k = 0; k < 20; ++k) {
            text += std::to_string(t) + ':' + std::to_string(next[t]) + ' ';
        }
        EXPECT_EQ(parsed.text, text + "end");
        ++next[t];
    }
}

// With a null logger, passes is false even for LogFailure, and neither log form runs its callback.
TEST(LoggerContext, WithoutALoggerWritesNothing) {
    LoggerContext context{nullptr, "Nobody"};
    EXPECT_FALSE(context.passes(Vennick::LogFailure));
    bool called = false;
    context.log(1, "text");
    context.log(1, [&](std::ostream&) { called = true; });
    EXPECT_FALSE(called);
}
