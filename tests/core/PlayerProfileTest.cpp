/*
 * Checks the cleaning rules for player profiles using table-driven cases. sanitizeProfileText
 * drops control bytes, keeps bytes up to a limit and trims spaces. sanitizePlayerProfile applies
 * that to the uuid and name, and builds text from the player id when nothing is left. An
 * appearance with any field outside its table is swapped for the default appearance as a whole.
 * The name parsers are checked for the codes they return and for the exact std::invalid_argument
 * message each one raises.
 */
#include "core/PlayerProfile.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

using Mossgrid::PlayerAppearance;
using Mossgrid::PlayerProfile;
using Mossgrid::sanitizePlayerProfile;
using Mossgrid::sanitizeProfileText;

TEST(PlayerProfile, TextCleaning) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Together the cases fix the order of steps: control bytes go first, then the first limit
    // bytes are kept, then spaces are trimmed. A limit of 0 therefore gives an empty string
    // whatever the input.
    const Case cases[] = {
        {"  Alice\t ", 24, "Alice"},
        {std::string(30, 'a'), 24, std::string(24, 'a')},
        // The limit is reached by the spaces and the B; trimming comes after.
        {std::string(23, ' ') + "Bob", 24, "B"},
        // Control bytes do not count towards the limit.
        {std::string("\x01\x02\x1f\x7f", 4) + "abcd", 4, "abcd"},
        {"a\nb\rc", 24, "abc"},
        {"   ", 24, ""},
        {"", 24, ""},
        // Only byte 32 is trimmed; UTF-8 bytes stay, and may be cut at the limit.
        {"\xC3\xA9t\xC3\xA9", 24, "\xC3\xA9t\xC3\xA9"},
        {"ab\xC3\xA9", 3, "ab\xC3"},
        {" \xC2\xA0x\xC2\xA0 ", 24, "\xC2\xA0x\xC2\xA0"},
        {std::string("a\0b", 3), 24, "ab"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        // The failure message prints the raw input and its limit, so the failing case can be told
        // apart.
        EXPECT_EQ(sanitizeProfileText(c.text, c.limit), c.expected)
            << '"' << c.text << "\" limit " << c.limit;
    }
}

// The uuid "\x01\x02\t" holds only control bytes and cleans to empty. Both texts then fall back to
// id 7, as "session-7" and "Player 7".
TEST(PlayerProfile, SanitizeFillsEmptyTextsFromThePlayerId) {
    PlayerProfile p;
    p.uuid = "\x01\x02\t";
    p.name = "";
    const PlayerProfile clean = sanitizePlayerProfile(p, 7);
    EXPECT_EQ(clean.uuid, "session-7");
    EXPECT_EQ(clean.name, "Player 7");

    // A 70-byte uuid comes back as 64 bytes, which shows the uuid limit. The id 4000000000 is
    // above the signed 32-bit range and is printed in full as an unsigned number.
    p.uuid = std::string(70, 'u');
    p.name = "  Zed ";
    const PlayerProfile kept = sanitizePlayerProfile(p, 4000000000u);
    EXPECT_EQ(kept.uuid, std::string(64, 'u'));
    EXPECT_EQ(kept.name, "Zed");

    // A name of only spaces trims to empty, so it falls back just like an empty name.
    p.name = "      ";
    EXPECT_EQ(sanitizePlayerProfile(p, 4000000000u).name, "Player 4000000000");
}

// Each table field of highest holds the largest code isValid accepts. The odd seed 99 shows that a
// valid appearance keeps its seed while an invalid one loses it.
TEST(PlayerProfile, InvalidAppearanceIsReplacedWholeSeedIncluded) {
    PlayerAppearance highest;
    highest.appearanceSeed = 99;
    highest.skinTone = 4;
    highest.hairStyle = 3;
    highest.hairColor = 4;
    highest.shirtColor = 9;
    highest.pantsColor = 9;
    highest.shoeColor = 9;
    highest.faceStyle = 3;
    highest.accessory = 3;
    highest.emblem = 3;
    // ASSERT stops the test here, because every breaker case below starts from this appearance.
    ASSERT_TRUE(highest.isValid());
    PlayerProfile p;
    p.appearance = highest;
    EXPECT_EQ(sanitizePlayerProfile(p, 1).appearance, highest);

    // One past the end of each table.
    const std::function<void(PlayerAppearance&)> breakers[] = {
        [](PlayerAppearance& a) { a.skinTone = 5; },    [](PlayerAppearance& a) { a.hairStyle = 4; },
        [](PlayerAppearance& a) { a.hairColor = 5; },   [](PlayerAppearance& a) { a.shirtColor = 10; },
        [](PlayerAppearance& a) { a.pantsColor = 10; }, [](PlayerAppearance& a) { a.shoeColor = 10; },
        [](PlayerAppearance& a) { a.faceStyle = 4; },   [](PlayerAppearance& a) { a.accessory = 4; },
        [](PlayerAppearance& a) { a.emblem = 4; },
    };
    // Each breaker raises one field one past its top code. isValid must reject the result, and
    // sanitizing must return PlayerAppearance{} in full, which also resets the seed from 99 to 1.
    for (std::size_t i = 0; i < std::size(breakers); ++i) {
        PlayerAppearance a = highest;
        breakers[i](a);
        EXPECT_FALSE(a.isValid()) << i;
        p.appearance = a;
        EXPECT_EQ(sanitizePlayerProfile(p, 1).appearance, PlayerAppearance{}) << i;
    }

    // Pins the defaults, so the replacement used in the loop above is a known appearance.
    const PlayerAppearance defaults;
    EXPECT_EQ(defaults.appearanceSeed, 1u);
    EXPECT_EQ((std::array<int, 9>{defaults.skinTone, defaults.hairStyle, defaults.hairColor,
                                  defaults.shirtColor, defaults.pantsColor, defaults.shoeColor,
                                  defaults.faceStyle, defaults.accessory, defaults.emblem}),
              (std::array<int, 9>{2, 1, 1, 4, 8, 9, 0, 0, 0}));
    // The default name carries no id; names like "Player 7" come only from sanitizePlayerProfile.
    EXPECT_EQ(PlayerProfile{}.name, "Player");
}

// Several of these codes are the top values isValid accepts above: dark is 4, mohawk is 3, brown
// is 9, and shoulder_pads and cross are both 3.
TEST(PlayerProfile, ParsersMapNamesToCodes) {
    EXPECT_EQ(Mossgrid::parseSkinTone("light"), 0);
    EXPECT_EQ(Mossgrid::parseSkinTone("dark"), 4);
    EXPECT_EQ(Mossgrid::parseHairStyle("mohawk"), 3);
    EXPECT_EQ(Mossgrid::parseHairColor("blond"), 2);
    EXPECT_EQ(Mossgrid::parseClothingColor("red"), 0);
    EXPECT_EQ(Mossgrid::parseClothingColor("dark_gray"), 8);
    EXPECT_EQ(Mossgrid::parseClothingColor("brown"), 9);
    EXPECT_EQ(Mossgrid::parseFaceStyle("wide_eyes"), 1);
    EXPECT_EQ(Mossgrid::parseAccessory("shoulder_pads"), 3);
    EXPECT_EQ(Mossgrid::parseEmblem("cross"), 3);
    // Tables are separate: "none" is code 0 for hair style, accessory and emblem alike.
    EXPECT_EQ(Mossgrid::parseHairStyle("none"), 0);
}

// Matching is exact, so a trailing space ("brown "), other letter case ("Dark_Gray") and empty
// text are all refused. The message is the table's name followed by the text exactly as given.
TEST(PlayerProfile, ParserMessagesNameTheTableAndTheText) {
    struct Case {
        std::function<std::uint8_t(std::string_view)> parse;
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {Mossgrid::parseSkinTone, "pale", "Unknown player profile skin tone: pale"},
        {Mossgrid::parseHairStyle, "long", "Unknown player profile hair style: long"},
        {Mossgrid::parseHairColor, "brown ", "Unknown player profile hair color: brown "},
        {Mossgrid::parseClothingColor, "Dark_Gray", "Unknown player profile clothing color: Dark_Gray"},
        {Mossgrid::parseFaceStyle, "", "Unknown player profile face style: "},
        {Mossgrid::parseAccessory, "cape", "Unknown player profile accessory: cape"},
        // Names of another table are not accepted.
        {Mossgrid::parseEmblem, "red", "Unknown player profile emblem: red"},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE lets the loop go on, so every case is reported. An exception of another type
        // would leave the loop and fail the test.
        try {
            c.parse(c.name);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
