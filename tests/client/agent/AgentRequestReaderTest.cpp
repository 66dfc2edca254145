/*
 * Checks the text scanning that hasCommand, getBool, getNumber, getString and getBlockType do on a
 * single request line, with no JSON parser. Each test is a table of raw lines and expected
 * results, checked in a loop that prints the failing line. The tables pin down where the scanning
 * accepts what a parser would refuse, such as unclosed objects and unquoted text, and where it
 * refuses spacing a parser would accept.
 */
#include "client/agent/AgentRequestReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;

// The command must appear as "cmd": followed by no space or exactly one space, then the quoted
// name with its closing quote. Two spaces, a tab or a space before the colon fail. A longer or
// differently cased name fails. A missing closing brace does not matter, but a missing closing
// quote does.
TEST(AgentRequestReader, CommandMatchesWholeNameWithOneSpacingOnly) {
    struct Case {
        const char* line;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {R"({"cmd":"look"})", "look", true},
        {R"({"cmd": "look"})", "look", true},
        {R"({"deltaYaw":3,"cmd":"look"})", "look", true},
        {R"({"cmd" : "look"})", "look", false},
        {R"({"cmd":  "look"})", "look", false},
        {"{\"cmd\":\t\"look\"}", "look", false},
        {R"({"cmd":"setLook"})", "look", false},
        {R"({"cmd":"looking"})", "look", false},
        {R"({"cmd":"Look"})", "look", false},
        {R"({"cmd":"look")", "look", true},
        {R"({"cmd":"look)", "look", false},
        {"", "look", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasCommand(c.line, c.name), c.expected) << c.line << " / " << c.name;
    }
}

// The whole word true must fit in the eight characters after the colon. Four spaces put it at
// positions 5 to 8 and pass. Five spaces push it to 9 and fail. A leading quote uses only one of
// the eight. The key is found as text, so a value "down" earlier in the line is matched first.
TEST(AgentRequestReader, BoolLooksForTrueInTheFirstEightCharactersBehindTheColon) {
    struct Case {
        const char* line;
        bool expected;
    };
    const Case cases[] = {
        {R"({"down":true})", true},
        {R"({"down":    true})", true},
        {R"({"down":     true})", false},
        {R"({"down":"true"})", true},
        {R"({"down":false})", false},
        {R"({"down":1})", false},
        {R"({"cmd":"key"})", false},
        {R"({"down" true})", false},
        {R"({"cmd":"key","down")", false},
        // The first occurrence is the string value "down"; the colon found is the next one.
        {R"({"name":"down","down":true})", true},
        {R"({"cmd":"key","name":"down"})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getBool(c.line, "down"), c.expected) << c.line;
    }
}

// After the colon the value is read like strtod: whitespace is skipped, trailing text such as abc
// is ignored, and hex and a leading dot are accepted. The key includes its quotes, so "dx" is not
// taken for "x". Quoted, missing, overflowing, underflowing (1e-400), nan and infinite values give
// the fallback.
TEST(AgentRequestReader, NumberReadsLikeStrtodAndFallsBackOnAnythingElse) {
    struct Case {
        const char* line;
        double expected;
    };
    const Case cases[] = {
        {R"({"x":2.5})", 2.5},
        {R"({"x": -3e2,"y":1})", -300.0},
        {"{\"x\":\t\n 4}", 4.0},
        {R"({"x":+7abc})", 7.0},
        {R"({"x":0x10})", 16.0},
        {R"({"x":.5})", 0.5},
        {R"({"dx":1,"x":8})", 8.0},
        // Fallbacks: quoted, missing, out of range, not finite.
        {R"({"x":"5"})", -1.0},
        {R"({"x":})", -1.0},
        {R"({"y":5})", -1.0},
        {R"({"x" 5})", -1.0},
        {R"({"x":1e999})", -1.0},
        {R"({"x":-1e999})", -1.0},
        {R"({"x":1e-400})", -1.0},
        {R"({"x":nan})", -1.0},
        {R"({"x":inf})", -1.0},
        {R"({"x":-Infinity})", -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getNumber(c.line, "x", -1.0), c.expected) << c.line;
    }
}

// No escapes are handled. In a\"b the second quote ends the value, giving a and a backslash.
// Doubled backslashes stay doubled. When fewer than two quotes follow the key, the default is
// returned.
TEST(AgentRequestReader, StringIsTheTextBetweenTheNextTwoDoubleQuotes) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"name":"forward"})", "forward"},
        {R"({"name": "back" ,"x":1})", "back"},
        {R"({"name":""})", ""},
        {R"({"name":"a\"b"})", "a\\"},
        {R"({"name":"c:\\d"})", "c:\\\\d"},
        // Not a string: the quotes of a later member are taken.
        {R"({"name":5,"down":true})", "down"},
        {R"({"name":5})", "(default)"},
        {R"({"name":"open)", "(default)"},
        {R"({"cmd":"key"})", "(default)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getString(c.line, "name", "(default)"), c.expected) << c.line;
    }
}

// A non-empty "type" decides alone, so "lava" gives nothing even with a valid "block". An empty or
// absent type falls back to "block". Names are case-sensitive: "rocky", "grassland" and "soils"
// map to their block, but "crops" and "Rock" do not.
TEST(AgentRequestReader, BlockTypeFromTypeElseBlockByExactNameOrKnownPrefix) {
    struct Case {
        const char* line;
        std::optional<BlockType> expected;
    };
    const Case cases[] = {
        {R"({"type":"water"})", BlockType::Water}, {R"({"type":"empty"})", BlockType::Empty},
        {R"({"type":"crop"})", BlockType::Crop},   {R"({"type":"","block":"water"})", BlockType::Water},
        {R"({"block":"soil"})", BlockType::Soil},  {R"({"type":"lava","block":"water"})", std::nullopt},
        {R"({"type":"rocky"})", BlockType::Rock},  {R"({"type":"grassland"})", BlockType::Grass},
        {R"({"type":"soils"})", BlockType::Soil},  {R"({"type":"Rock"})", std::nullopt},
        {R"({"type":"Water"})", std::nullopt},     {R"({"type":"crops"})", std::nullopt},
        {R"({"type":3})", std::nullopt},           {R"({"cmd":"setBlock"})", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getBlockType(c.line), c.expected) << c.line;
    }
}

} // namespace
