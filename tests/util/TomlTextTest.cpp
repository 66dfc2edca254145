/*
 * Checks that formatDouble writes doubles with up to seventeen significant digits and that
 * toml::parse with asDouble reads each value back exactly. Also checks that quote escapes quotes,
 * backslashes and control bytes, keeps valid UTF-8 as it is, and replaces invalid bytes so the
 * quoted text still parses.
 */
#include "util/TomlText.h"
#include "util/TomlConfig.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace Toml = Vennick::Toml;

TEST(TomlText, DoublesAreWrittenWithSeventeenDigitsAndReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {12.0, "12"},
        {60.0, "60"},
        {0.3, "0.29999999999999999"},
        {0.1, "0.10000000000000001"},
        {0.05, "0.050000000000000003"},
        {1234.5, "1234.5"},
        {4.1666666666666672e-05, "4.1666666666666672e-05"},
        {5 * std::numbers::pi / 4, "3.9269908169872414"},
        {static_cast<double>(64.3f), "64.300003051757812"},
        {static_cast<double>(100.1f), "100.09999847412109"},
        {-0.0, "-0"},
        {-2.5, "-2.5"},
        {1e17, "1e+17"},
        // Whole values up to 1e17 are written as integers, beyond 2^53 too,
        // and read back exactly.
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {1e16, "10000000000000000"},
        {-12345678901234568.0, "-12345678901234568"},
        {99999999999999984.0, "99999999999999984"},
    };
    std::string file;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Toml::formatDouble(cases[i].value), cases[i].text);
        // All values go into one TOML document, one key per case from "v0" on, so a single parse
        // checks every round trip.
        file += "v" + std::to_string(i) + " = " + Toml::formatDouble(cases[i].value) + "\n";
    }
    const toml::table t = toml::parse(file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        // Whole values such as "12" parse as TOML integers, so asDouble must accept those too for
        // the exact comparison to hold.
        EXPECT_EQ(Toml::asDouble(t.get("v" + std::to_string(i))), cases[i].value);
    }
}

TEST(TomlText, QuotedStringsAlwaysParseAndKeepValidText) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"abc-123", "\"abc-123\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnew\nline\x01\x7f", "\"tab\\tnew\\nline\\u0001\\u007F\""},
        {"gr\xC3\xBC\xC3\x9F", "\"gr\xC3\xBC\xC3\x9F\""},
        {"", "\"\""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.quoted);
        EXPECT_TRUE(Toml::isValidUtf8(testCase.text));
        EXPECT_EQ(Toml::quote(testCase.text), testCase.quoted);
        const toml::table t = toml::parse("k = " + testCase.quoted);
        EXPECT_EQ(Toml::asString(t.get("k")), testCase.text);
    }

    // Bytes that are not UTF-8 (a cut sequence, an overlong form, a surrogate)
    // become replacement characters rather than an unreadable file.
    for (const std::string bad : {"ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80"}) {
        EXPECT_FALSE(Toml::isValidUtf8(bad));
        EXPECT_NO_THROW((void)toml::parse("k = " + Toml::quote(bad))) << Toml::quote(bad);
    }
    // The lone cut lead byte becomes one replacement character, and "ab" is kept.
    EXPECT_EQ(Toml::quote("ab\xC3"), "\"ab\xEF\xBF\xBD\"");
}
