/*
 * Tests Settings, which reads and writes named items as text, and the SettingsCache and
 * SettingsAccessor pair, which copy item values only on refresh. The store works on the
 * process-wide items creativeModeSetting, consoleSizeSetting and collisionsSetting, so setString
 * writes through to them. For that reason the fixture resets them around each test. The tests
 * cover the text forms of booleans and integers, the exception type each failure throws, and that
 * a refused set keeps the old value.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Mossgrid::ParseSettingsError;
using Mossgrid::Settings;
using Mossgrid::SettingsException;

namespace {

// The items are process-wide: every test starts from and leaves the initial values.
class SettingsTest : public testing::Test {
protected:
    // Resetting in both SetUp and TearDown means no test depends on the order tests run in, even
    // when one stops partway through.
    void SetUp() override { resetItems(); }
    void TearDown() override { resetItems(); }
    static void resetItems() {
        Mossgrid::creativeModeSetting.value = false;
        Mossgrid::consoleSizeSetting.value = 30;
        Mossgrid::collisionsSetting.value = true;
    }

    // Each test gets a fresh store from create, while the items it lists are the shared globals.
    std::unique_ptr<Settings> settings = Settings::create();
};

// Runs `call` and returns the text of the exception of type E it raised, if any.
template <typename E, typename F> std::optional<std::string> errorText(F call) {
    // Exceptions of any other type leave errorText; nullopt means the call returned normally.
    try {
        call();
    } catch (const E& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace

// items() is a std::map, so names come back in byte order: "collisions" comes before "consoleSize"
// because 'l' < 'n', and "consoleSize" before "creativeMode" because 'o' < 'r'.
TEST_F(SettingsTest, FreshStoreListsTheThreeSettingsInByteOrder) {
    const std::map<std::string, std::string> expected{
        {"collisions", "on"}, {"consoleSize", "30"}, {"creativeMode", "off"}};
    EXPECT_EQ(settings->items(), expected);
    EXPECT_EQ(settings->getString("consoleSize"), "30");
    std::vector<std::string> order;
    for (const auto& [name, value] : settings->items()) {
        order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"collisions", "consoleSize", "creativeMode"}));
}

// Booleans are written out as "on" and "off".
TEST_F(SettingsTest, BooleanAcceptsExactlyOnAndOff) {
    settings->setString("collisions", "off");
    EXPECT_EQ(settings->getString("collisions"), "off");
    EXPECT_FALSE(Mossgrid::collisionsSetting.value);
    settings->setString("collisions", "on");
    EXPECT_EQ(settings->getString("collisions"), "on");

    // The comparison is exact, so other letter case, surrounding spaces and other truth words are
    // refused with ParseSettingsError quoting the text. The stored value stays "on".
    for (const std::string text : {"ON", "Off", "on ", " off", "", "1", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorText<ParseSettingsError>([&] { settings->setString("collisions", text); }),
                  "Cannot parse settings value '" + text + "'");
        EXPECT_EQ(settings->getString("collisions"), "on");
    }
    // A parse error is a settings error.
    EXPECT_THROW(settings->setString("creativeMode", "yes"), SettingsException);
}

// Accepted text follows std::stol: a leading space and a sign are taken, and trailing characters
// are dropped, so "12abc" stores 12. Text with no number throws std::invalid_argument. Values
// outside the signed 32-bit range throw std::out_of_range. Both carry what() text "stol".
TEST_F(SettingsTest, IntegerParsesLikeStolWithin32Bits) {
    struct Case {
        std::string text;
        std::string stored; // empty: the text is refused
        std::string error;  // "invalid" or "range"
    };
    const Case cases[] = {
        {"12abc", "12", ""},
        {" -5", "-5", ""},
        {"+7", "7", ""},
        {"2147483647", "2147483647", ""},
        {"-2147483648", "-2147483648", ""},
        {"abc", "", "invalid"},
        {"", "", "invalid"},
        {"- 5", "", "invalid"},
        {"2147483648", "", "range"},
        {"-2147483649", "", "range"},
        {"9999999999", "", "range"},
        {"99999999999999999999", "", "range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Resetting to 30 before each case lets the check after a refusal show that the old value
        // was kept.
        settings->setString("consoleSize", "30");
        if (c.error.empty()) {
            settings->setString("consoleSize", c.text);
            EXPECT_EQ(settings->getString("consoleSize"), c.stored);
            continue;
        }
        const auto set = [&] { settings->setString("consoleSize", c.text); };
        const auto text =
            c.error == "invalid" ? errorText<std::invalid_argument>(set) : errorText<std::out_of_range>(set);
        EXPECT_EQ(text, "stol");
        EXPECT_EQ(settings->getString("consoleSize"), "30");
    }
    // These are not settings errors: a handler of SettingsException misses them.
    EXPECT_THROW(
        {
            try {
                settings->setString("consoleSize", "x");
            } catch (const SettingsException&) {
            }
        },
        std::invalid_argument);
}

// Names must match exactly, letter case included. An unknown name throws SettingsException quoting
// it on both get and set, and the store does not grow.
TEST_F(SettingsTest, UnknownNamesAreRefusedWithTheirName) {
    for (const std::string name : {"Collisions", "consolesize", "gravity", ""}) {
        SCOPED_TRACE(name);
        const std::string expected = "Cannot find variable: '" + name + "'";
        EXPECT_EQ(errorText<SettingsException>([&] { settings->getString(name); }), expected);
        EXPECT_EQ(errorText<SettingsException>([&] { settings->setString(name, "on"); }), expected);
    }
    EXPECT_EQ(settings->items().size(), 3u);
}

// add returns the store, so calls chain. A second item named "collisions" takes that name's place:
// setString then changes other and leaves collisionsSetting true.
TEST_F(SettingsTest, AddReplacesAnItemOfTheSameName) {
    Mossgrid::SettingsItem<long> other("collisions", 5);
    Mossgrid::SettingsItem<bool> extra("extra", true);
    settings->add(other).add(extra);
    EXPECT_EQ(settings->getString("collisions"), "5");
    EXPECT_EQ(settings->getString("extra"), "on");
    settings->setString("collisions", "6");
    EXPECT_TRUE(Mossgrid::collisionsSetting.value);
    EXPECT_EQ(other.value, 6);
}

// Accessors register with the cache when built and take values only on refresh(). Sets made in
// between stay hidden until the next refresh.
TEST_F(SettingsTest, AccessorsKeepTheirValueUntilTheCacheIsRefreshed) {
    Mossgrid::SettingsCache cache(*settings);
    Mossgrid::SettingsAccessor<bool> collisions(cache, Mossgrid::collisionsSetting);
    Mossgrid::SettingsAccessor<long> consoleSize(cache, Mossgrid::consoleSizeSetting);
    cache.refresh();
    EXPECT_TRUE(collisions.value);
    EXPECT_EQ(consoleSize.value, 30);

    settings->setString("collisions", "off");
    settings->setString("consoleSize", "-2147483648");
    EXPECT_TRUE(collisions.value);
    EXPECT_EQ(consoleSize.value, 30);
    cache.refresh();
    EXPECT_FALSE(collisions.value);
    EXPECT_EQ(consoleSize.value, -2147483648);

    {
        // An accessor that is gone leaves its cache; refreshing must not touch it.
        Mossgrid::SettingsAccessor<bool> creative(cache, Mossgrid::creativeModeSetting);
        // Each live accessor is one entry. Destroying creative removes its entry, so the last
        // refresh only visits the two that remain.
        EXPECT_EQ(cache.accessors.size(), 3u);
    }
    EXPECT_EQ(cache.accessors.size(), 2u);
    cache.refresh();
}
