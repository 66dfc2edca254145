/*
 * Checks parseCommandLine against argument lists. It covers the defaults with no arguments, the
 * last occurrence winning, values taken literally, port text read by the standard decimal
 * conversion, and the six accepted survival words.
 */
#include "server/app/CommandLine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using Mossgrid::Server::CommandLine;
using Mossgrid::Server::parseCommandLine;

namespace {

// Puts a program name in front as argv[0]; the pointers refer to string literals, which stay valid
// for the whole call.
CommandLine parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"mossgrid_server"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

} // namespace

TEST(CommandLine, NoArgumentsUseServerTomlAndOverrideNothing) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.configPath, "server.toml");
    EXPECT_FALSE(line.survivalEnabled);
    EXPECT_FALSE(line.port);
    EXPECT_FALSE(line.worldData);
    EXPECT_FALSE(line.logFile);
}

// -c and --config set the same path, so b.toml, the last one given, wins; the second
// --survival-enabled overrides "on" with "0".
TEST(CommandLine, TakesEveryOptionWithTheLastOccurrenceWinning) {
    const CommandLine line = parse({"-c", "a.toml", "--port", "7000", "--world-data", "--log-file",
                                    "--log-file", "my log.txt", "--survival-enabled", "on", "--config",
                                    "b.toml", "--port", "7001", "--survival-enabled", "0"});
    EXPECT_EQ(line.configPath, "b.toml");
    EXPECT_EQ(line.port, 7001);
    // A value is taken as it is, even when it reads like an option.
    EXPECT_EQ(line.worldData, "--log-file");
    EXPECT_EQ(line.logFile, "my log.txt");
    EXPECT_EQ(line.survivalEnabled, false);
}

TEST(CommandLine, PortFollowsTheStandardDecimalConversion) {
    const std::vector<std::pair<const char*, int>> accepted = {
        {"8080x", 8080}, {" 42", 42}, {"+42", 42}, {"1", 1}, {"65535", 65535}, {"00080", 80}};
    for (const auto& [text, port] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse({"--port", text}).port, port);
    }
    // Text with no digit at the start gives invalid_argument.
    EXPECT_THROW(parse({"--port", "x80"}), std::invalid_argument);
    EXPECT_THROW(parse({"--port", "4294967297"}), std::out_of_range);
}

TEST(CommandLine, SurvivalTakesExactlySixWords) {
    for (const char* on : {"true", "on", "1"}) {
        EXPECT_EQ(parse({"--survival-enabled", on}).survivalEnabled, true) << on;
    }
    for (const char* off : {"false", "off", "0"}) {
        EXPECT_EQ(parse({"--survival-enabled", off}).survivalEnabled, false) << off;
    }
    // Case and surrounding spaces matter, and the empty string is refused.
    for (const char* bad : {"yes", "TRUE", "On", " 1", ""}) {
        EXPECT_THROW(parse({"--survival-enabled", bad}), std::runtime_error) << bad;
    }
}
