/*
 * Checks that utf8PrefixLength gives the longest prefix of at most maxBytes that does not cut a
 * multibyte sequence. For "a" plus the three-byte euro sign with a limit of 3, it backs off to 1;
 * a four-byte sequence under a limit of 3 gives 0.
 */
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8PrefixLength, BacksOffToTheStartOfTheCutSequence) {
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::size_t length;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"abc", 10, 3},
        {"abcd", 3, 3},
        {"a" + euro, 1, 1},
        {"a" + euro, 2, 1},
        {"a" + euro, 3, 1},
        {"a" + euro, 4, 4},
        {"a" + euro + "b", 4, 4},
        {"\xF0\x9F\x98\x80z", 3, 0},
        {euro, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vennick::utf8PrefixLength(c.text, c.maxBytes), c.length) << c.text << " / " << c.maxBytes;
    }
}
