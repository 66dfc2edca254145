/*
 * Tests for chat handling. addChatMessage cleans each line, ignores empty or overlong lines, and
 * numbers and names the rest. takeChatMessages hands over and empties the queue. Numbers run from
 * 1 with no gaps across drains, because ignored lines take no number. Names come from the player
 * registry, with a fallback for ids that are not in it.
 */
#include "server/host/WorldHost.h"

#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Mossgrid::Test {
namespace {

using WorldHostChatTest = WorldHostFixture;

TEST_F(WorldHostChatTest, LinesAreCleanedOrIgnored) {
    buildHost(); // chat needs no world
    struct Case {
        std::string sent;
        std::string queued; // empty: ignored
    };
    // Control bytes are removed and then the text is trimmed. Text of up to 512 bytes is kept.
    // Longer text is ignored even if cleaning would shorten it.
    const std::vector<Case> cases = {
        {"  hello  ", "hello"},
        {"a\tb", "ab"},
        {"\x01x\x7fy\x1f", "xy"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, // UTF-8 bytes stay
        {" \t\n \r\n ", ""},
        {"", ""},
        {" \x01 a\x02 ", "a"}, // trimmed after the control bytes are gone
        {std::string(512, 'x'), std::string(512, 'x')},
        {std::string(513, 'x'), ""},
        {"y" + std::string(512, '\x01'), ""}, // the length counts the text as received
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // Sender 7 has no session here, which is enough for the text checks.
        host->addChatMessage(7, c.sent);
        const std::vector<Net::ChatMessage> taken = host->takeChatMessages();
        if (c.queued.empty()) {
            EXPECT_TRUE(taken.empty());
        } else {
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].text, c.queued);
        }
    }
}

TEST_F(WorldHostChatTest, MessagesAreNumberedWithoutGapsAndNamedFromTheRegistry) {
    startHost();
    const std::uint32_t alice = join("uuid-a", "Alice");

    host->addChatMessage(alice, "   "); // ignored: takes no number
    host->addChatMessage(alice, "one");
    // Id 99 never joined, so its name falls back to "Player 99".
    host->addChatMessage(99, "two");
    host->addChatMessage(alice, "three");

    const std::vector<Net::ChatMessage> taken = host->takeChatMessages();
    const std::vector<Net::ChatMessage> expected = {
        {1, alice, "Alice", "one"},
        {2, 99, "Player 99", "two"},
        {3, alice, "Alice", "three"},
    };
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(host->takeChatMessages().empty());

    host->addChatMessage(alice, "four");
    const std::vector<Net::ChatMessage> later = host->takeChatMessages();
    ASSERT_EQ(later.size(), 1u);
    // Numbering continues at 4 after the queue was emptied.
    EXPECT_EQ(later[0].messageId, 4u);
}

} // namespace
} // namespace Mossgrid::Test
