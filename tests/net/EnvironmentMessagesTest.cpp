/*
 * Round-trips the chat, refill, weather, time, command and survival records through their encoders
 * and decoders, and pins fixed payload sizes, short payloads, bool bytes and the weather cloud
 * cap. Each case builds a record and encodes it to a Message. It then decodes it back, or feeds a
 * cut or hand-built payload to a decoder. Missing bytes must raise SerializationError, and a cloud
 * count over MaxWeatherClouds must raise ProtocolError. The helpers truncated, withPayload,
 * concat, le32 and throwsWith shape those payloads and assertions.
 */
#include "net/EnvironmentMessages.h"

#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

namespace {

// Cloud i gets id i + 1, x = i and z = -i, so a decoded cloud shows which position it came from.
// Radius, strength and rain intensity are the same for all of them.
WeatherUpdate weatherWithClouds(std::size_t count) {
    WeatherUpdate weather{1.5f, -0.25f, {}};
    for (std::size_t i = 0; i < count; ++i) {
        weather.clouds.push_back({i + 1, float(i), -float(i), 12.0f, 0.5f, 0.25f});
    }
    return weather;
}

} // namespace

TEST(EnvironmentMessages, RoundTripEveryRecord) {
    EXPECT_EQ(decodeChatRequest(encodeChatRequest("hello there")), "hello there");
    EXPECT_EQ(decodeRefillRequest(encodeRefillRequest(0x0102030405060708ull)), 0x0102030405060708ull);

    // The chat text carries non-ASCII bytes, so strings must pass through byte for byte.
    const ChatMessage chat = decodeChatMessage(encodeChatMessage({42, 7, "Alice", "hi \xC3\xA9"}));
    EXPECT_EQ(chat.messageId, 42u);
    EXPECT_EQ(chat.playerId, 7u);
    EXPECT_EQ(chat.senderName, "Alice");
    EXPECT_EQ(chat.text, "hi \xC3\xA9");

    const WeatherUpdate weather = decodeWeatherUpdate(encodeWeatherUpdate(weatherWithClouds(3)));
    EXPECT_EQ(weather.windX, 1.5f);
    EXPECT_EQ(weather.windZ, -0.25f);
    ASSERT_EQ(weather.clouds.size(), 3u);
    // The third cloud keeps id 3, x 2 and z -2, which shows the list order survives the round
    // trip.
    EXPECT_EQ(weather.clouds[2].cloudId, 3u);
    EXPECT_EQ(weather.clouds[2].x, 2.0f);
    EXPECT_EQ(weather.clouds[2].z, -2.0f);
    EXPECT_EQ(weather.clouds[2].radius, 12.0f);
    EXPECT_EQ(weather.clouds[2].strength, 0.5f);
    EXPECT_EQ(weather.clouds[2].rainIntensity, 0.25f);

    const TimeUpdate time = decodeTimeUpdate(encodeTimeUpdate({9, 0.75f, 600.0f, 0.125f, true}));
    EXPECT_EQ(time.day, 9u);
    EXPECT_EQ(time.dayPhase, 0.75f);
    EXPECT_EQ(time.dayLengthSeconds, 600.0f);
    EXPECT_EQ(time.lunarPhase, 0.125f);
    EXPECT_TRUE(time.paused);

    const CommandRequest request = decodeCommandRequest(encodeCommandRequest({5, "/time set 0.5"}));
    EXPECT_EQ(request.requestId, 5u);
    EXPECT_EQ(request.text, "/time set 0.5");

    const CommandResult result = decodeCommandResult(encodeCommandResult({5, true, "done"}));
    EXPECT_EQ(result.requestId, 5u);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.text, "done");

    const RefillResult refill =
        decodeRefillResult(encodeRefillResult({3, true, 250.0, 1500.5, 2000.0, 255, "ok"}));
    EXPECT_EQ(refill.requestId, 3u);
    EXPECT_TRUE(refill.success);
    EXPECT_EQ(refill.addedMl, 250.0);
    EXPECT_EQ(refill.waterMl, 1500.5);
    EXPECT_EQ(refill.packCapacityMl, 2000.0);
    EXPECT_EQ(refill.sourceQuantity, 255);
    EXPECT_EQ(refill.message, "ok");

    const SurvivalStatus status =
        decodeSurvivalStatus(encodeSurvivalStatus({true, -3.5, 100.0, 800.0, 2000.0, 12.5, 4.0, 60.0}));
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(status.health, -3.5);
    EXPECT_EQ(status.maxHealth, 100.0);
    EXPECT_EQ(status.waterMl, 800.0);
    EXPECT_EQ(status.packCapacityMl, 2000.0);
    EXPECT_EQ(status.pendingThirstMl, 12.5);
    EXPECT_EQ(status.emptySeconds, 4.0);
    EXPECT_EQ(status.emptyGraceSeconds, 60.0);
}

TEST(EnvironmentMessages, TimeUpdateDefaults) {
    const TimeUpdate time;
    EXPECT_EQ(time.dayPhase, 0.5f);
    EXPECT_EQ(time.dayLengthSeconds, 1200.0f);
}

TEST(EnvironmentMessages, PayloadSizesAndShortPayloads) {
    // These sizes are for records with empty strings. The survival status is 57 bytes, one flag
    // byte plus seven 8-byte doubles. The time update's 21 bytes end with its paused flag at index
    // 20.
    EXPECT_EQ(encodeCommandResult({}).payload.size(), 13u);
    EXPECT_EQ(encodeRefillResult({}).payload.size(), 38u);
    EXPECT_EQ(encodeTimeUpdate({}).payload.size(), 21u);
    EXPECT_EQ(encodeSurvivalStatus({}).payload.size(), 57u);

    // Cutting each fixed-size record one byte short must fail as a plain end of payload.
    EXPECT_TRUE(throwsWith<SerializationError>([] { decodeTimeUpdate(truncated(encodeTimeUpdate({}), 20)); },
                                               "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] { decodeCommandResult(truncated(encodeCommandResult({}), 12)); }, "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] { decodeSurvivalStatus(truncated(encodeSurvivalStatus({}), 56)); }, "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // Seven bytes cannot hold the 64-bit refill request value.
            decodeRefillRequest(withPayload(116, {1, 2, 3, 4, 5, 6, 7}));
        },
        "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // Three bytes stop inside the string's 4-byte length prefix, so the error is the plain
            // one, not the string one.
            decodeChatRequest(withPayload(108, {1, 0, 0}));
        },
        "Unexpected end of payload"));
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // The prefix promises 10 bytes but only 9 follow, which the string reader reports in
            // its own wording.
            decodeChatRequest(withPayload(108, concat({le32(10), Bytes(9, 'x')})));
        },
        "Unexpected end of payload while reading string"));
}

TEST(EnvironmentMessages, NonZeroBoolBytesReadAsTrue) {
    // Any non-zero byte reads as true: here 0x02 in the enabled flag at the start of the payload,
    // and 0x80 in the paused flag at its end.
    Message status = encodeSurvivalStatus({});
    status.payload[0] = 0x02;
    EXPECT_TRUE(decodeSurvivalStatus(status).enabled);

    Message time = encodeTimeUpdate({});
    time.payload[20] = 0x80;
    EXPECT_TRUE(decodeTimeUpdate(time).paused);
}

TEST(WeatherUpdateLimit, FullListDecodesAndOneMoreIsRefusedBothWays) {
    // The payload is a 12-byte head plus 28 bytes per cloud: 12 + 4096 × 28 = 114700.
    const Message full = encodeWeatherUpdate(weatherWithClouds(MaxWeatherClouds));
    EXPECT_EQ(full.payload.size(), 114700u);
    EXPECT_EQ(decodeWeatherUpdate(full).clouds.size(), 4096u);

    // A count above the limit is refused whatever follows it.
    Message over = full;
    // The cloud count is little-endian at bytes 8–11. Writing 0x01 into its low byte turns 4096
    // (0x1000) into 0x1001, which is 4097.
    over.payload[8] = 0x01;
    over.payload[9] = 0x10; // 4097
    EXPECT_TRUE(throwsWith<ProtocolError>([&] { decodeWeatherUpdate(over); },
                                          "weather update contains too many clouds"));
    EXPECT_TRUE(throwsWith<ProtocolError>(
        [] {
            // A count of 0xFFFFFFFF with no clouds behind it must be caught by the limit check,
            // not by an attempt to read that many clouds.
            decodeWeatherUpdate(withPayload(112, concat({le32(0), le32(0), le32(0xFFFFFFFF)})));
        },
        "weather update contains too many clouds"));

    // The encoder enforces the same cap, so the client cannot send a list it would itself refuse.
    EXPECT_TRUE(
        throwsWith<ProtocolError>([] { encodeWeatherUpdate(weatherWithClouds(MaxWeatherClouds + 1)); },
                                  "weather update contains too many clouds"));
}

TEST(WeatherUpdateLimit, MissingCloudBytesAreRefused) {
    const Message two = encodeWeatherUpdate(weatherWithClouds(2));
    // 12 + 28 + 14 stops halfway through the second cloud.
    EXPECT_TRUE(throwsWith<SerializationError>([&] { decodeWeatherUpdate(truncated(two, 12 + 28 + 14)); },
                                               "Unexpected end of payload"));
    // A count within the limit but beyond the bytes present, with no cloud at all.
    EXPECT_TRUE(throwsWith<SerializationError>(
        [] {
            // 4096 passes the cap, so the failure here must come from the missing cloud bytes, not
            // from the limit.
            decodeWeatherUpdate(withPayload(112, concat({le32(0), le32(0), le32(4096)})));
        },
        "Unexpected end of payload"));
    // 12 + 56 is the whole two-cloud payload, so this cut removes nothing and both clouds decode.
    EXPECT_TRUE(decodeWeatherUpdate(truncated(two, 12 + 56)).clouds.size() == 2);
}
