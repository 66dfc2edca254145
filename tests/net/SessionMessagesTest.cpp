/*
 * Round-trips the session records (hello, reply, world info, spawn, join and leave) through their
 * encoders and decoders. It checks payload sizes byte for byte, and the errors for short payloads,
 * wrong types and string counts that overrun the payload.
 */
#include "net/SessionMessages.h"

#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

using namespace Mossgrid;
using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

TEST(SessionMessages, RecordsRoundTrip) {
    Hello hello{ProtocolVersion, "mossgrid-client", {}};
    hello.profile.uuid = "4f1c-uuid";
    // The name holds UTF-8 bytes, which are carried unchanged.
    hello.profile.name = "M\xC3\xA4rta";
    hello.profile.appearance = {0xDEADBEEF, 4, 3, 4, 9, 0, 5, 3, 2, 1};
    EXPECT_EQ(decodeHello(encodeHello(hello)), hello);

    const HelloReply reply{ProtocolVersion, "mossgrid-server"};
    const Message replyMessage = encodeHelloReply(reply);
    // 23 bytes: a 4-byte version, a 4-byte count and the 15 characters of the name.
    EXPECT_EQ(replyMessage.payload.size(), 23u);
    EXPECT_EQ(decodeHelloReply(replyMessage), reply);

    const WorldInfo info{20, 8, 4, 16, 2, -32, -96, -32, -96, 96, 32, 96};
    EXPECT_EQ(decodeWorldInfo(encodeWorldInfo(info)), info);

    const PlayerSpawn spawn{12, 0.5f, 33.0f, -7.25f, 2.0f, 10.0f, 2.0f};
    EXPECT_EQ(decodePlayerSpawn(encodePlayerSpawn(spawn)), spawn);

    EXPECT_EQ(decodeInitialStateComplete(encodeInitialStateComplete(1)), 1u);
    EXPECT_EQ(decodePlayerLeft(encodePlayerLeft(0xFFFFFFFE)), 0xFFFFFFFEu);

    const PlayerJoined joined{5, hello.profile};
    EXPECT_EQ(decodePlayerJoined(encodePlayerJoined(joined)), joined);
}

TEST(SessionMessages, HelloWithEmptyTextsIsTwentyNineBytes) {
    Hello hello;
    hello.profile.name.clear();
    const Message message = encodeHello(hello);
    // With the three texts empty, 4 version bytes, three 4-byte counts, the 4-byte seed and nine
    // one-byte codes give 29.
    EXPECT_EQ(message.payload.size(), 29u);
    EXPECT_EQ(decodeHello(message), hello);

    // Record defaults carry the default look.
    EXPECT_EQ(Hello{}.profile.name, "Player");
    EXPECT_EQ(Hello{}.profile.appearance, PlayerAppearance{});
}

// Codes of 255 come back as 255, because the decoder does not range-check them.
TEST(SessionMessages, ProfileCodesOutOfRangeAreCarriedAsTheyAre) {
    PlayerJoined joined;
    joined.profile.appearance = {0, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(decodePlayerJoined(encodePlayerJoined(joined)).profile.appearance, joined.profile.appearance);
}

TEST(SessionMessages, PlayerJoinedNeedsEveryAppearanceCode) {
    const Message full = encodePlayerJoined({3, {"id", "Bo", {}}});
    // playerId, two strings, seed, nine codes.
    ASSERT_EQ(full.payload.size(), 4u + 6 + 6 + 4 + 9);
    EXPECT_TRUE(throwsWith<SerializationError>(
        [&] { decodePlayerJoined(truncated(full, full.payload.size() - 1)); }, "Unexpected end of payload"));
    EXPECT_EQ(decodePlayerJoined(full).profile.appearance.emblem, 0);
}

TEST(SessionMessages, ShortAndMistypedSingleValueMessages) {
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // 107 is InitialStateComplete's code, and three bytes are short of its u32. 106 with
            // four bytes fails on the type instead.
            decodeInitialStateComplete(withPayload(107, {1, 0, 0}));
        },
        "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<ProtocolError>(
        [] {
            decodeInitialStateComplete(withPayload(106, {1, 0, 0, 0}));
        },
        "Unexpected message type"));
    EXPECT_TRUE(throwsWith<SerializationError>([] { decodePlayerLeft(withPayload(111, {})); },
                                               "Unexpected end of payload"));
    // A name count that runs past the payload.
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // Version 20, then a count of 16 over only the 15 bytes present.
            decodeHelloReply(withPayload(2, concat({le32(20), le32(16), text("mossgrid-server")})));
        },
        "Unexpected end of payload while reading string"));
}
