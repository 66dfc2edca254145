/*
 * Supplies test data for suites that walk the message types together: codecSamples builds a fresh
 * vector of CodecSample entries, each holding a type, a printable name, a message already encoded
 * from a sample record, and a roundTrip function. The roundTrip functions come from viaRecord and
 * viaValue, which pair a decoder with its encoder so that a test can compare roundTrip(message)
 * with message. sampleProfile and shortProfile feed the records that carry a player profile, and
 * SampleWord the ones that carry a packed block.
 */
#pragma once

// One sample record of every message type, with its codec, for the tests
// that walk all message types at once.

#include "net/Messages.h"

#include <functional>
#include <vector>

namespace Mossgrid::Net::Test {

// Keeping the type beside the message lets a test compare it with the encoded message's own type.
// roundTrip is an empty std::function for Disconnect, so callers must test it before calling,
// since calling it empty throws std::bad_function_call.
struct CodecSample {
    MessageType type;
    const char* name;
    Message message;                                  // the sample, encoded
    std::function<Message(const Message&)> roundTrip; // decode, then encode again; empty for Disconnect
};

// Record is deduced from both pointers, so the decoder's return type must equal the encoder's
// parameter type; the ChatRequest entry names it explicitly instead. The lambda copies the two
// pointers, so it stays usable after this call returns.
template <typename Record>
std::function<Message(const Message&)> viaRecord(Record (*decode)(const Message&),
                                                 Message (*encode)(const Record&)) {
    return [decode, encode](const Message& m) { return encode(decode(m)); };
}

// Same as viaRecord, but for encoders that take their single value by value, as the
// InitialStateComplete, PlayerLeft and RefillRequest entries do.
template <typename Value>
std::function<Message(const Message&)> viaValue(Value (*decode)(const Message&), Message (*encode)(Value)) {
    return [decode, encode](const Message& m) { return encode(decode(m)); };
}

// A profile with all ten appearance fields set: the 32-bit seed first, then the nine one-byte
// codes, matching the payload layout that the PlayerJoined size check counts.
inline PlayerProfile sampleProfile() {
    PlayerProfile profile;
    profile.uuid = "u1";
    profile.name = "Al";
    profile.appearance = {0x01020304, 2, 1, 1, 4, 8, 9, 0, 1, 3};
    return profile;
}

// One-character texts and the default appearance, so PlayerJoined gets a sample that differs from
// Hello's.
inline PlayerProfile shortProfile() {
    PlayerProfile profile;
    profile.uuid = "u";
    profile.name = "B";
    return profile;
}

// A soil block: type 4, quantity 0x10, moisture 0xFF, variant 3,
// absorption accumulator 2, plant stress 1.
inline constexpr PackedBlock SampleWord = 0x0000010203FF1004ull;

// A new vector is built on each call, so a test may change its entries freely.
inline std::vector<CodecSample> codecSamples() {
    return {
        {MessageType::Hello, "Hello", encodeHello({20, "mc", sampleProfile()}),
         viaRecord(decodeHello, encodeHello)},
        {MessageType::HelloReply, "HelloReply", encodeHelloReply({20, "mossgrid-server"}),
         viaRecord(decodeHelloReply, encodeHelloReply)},
        {MessageType::WorldInfo, "WorldInfo",
         encodeWorldInfo({20, 8, 4, 16, 2, -64, -96, -64, -96, 96, 64, 96}),
         viaRecord(decodeWorldInfo, encodeWorldInfo)},
        {MessageType::PlayerSpawn, "PlayerSpawn",
         encodePlayerSpawn({7, 1.0f, -2.0f, 0.5f, 2.0f, 10.0f, 2.0f}),
         viaRecord(decodePlayerSpawn, encodePlayerSpawn)},
        {MessageType::InputCommand, "InputCommand", encodeInputCommand({7, 0x92, 90.0f, -45.0f}),
         viaRecord(decodeInputCommand, encodeInputCommand)},
        {MessageType::BlockUpdate, "BlockUpdate", encodeBlockUpdate({{-1, 2, 300}, SampleWord, true}),
         viaRecord(decodeBlockUpdate, encodeBlockUpdate)},
        {MessageType::ObjectUpdate, "ObjectUpdate",
         encodeObjectUpdate({9, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 0.0f, 180.0f, 10.0f, 5}),
         viaRecord(decodeObjectUpdate, encodeObjectUpdate)},
        {MessageType::Disconnect, "Disconnect", encodeDisconnect(), {}},
        {MessageType::GridItemSnapshot, "GridItemSnapshot",
         encodeGridItemSnapshot({1, -2, 3, {1, SampleWord}}),
         viaRecord(decodeGridItemSnapshot, encodeGridItemSnapshot)},
        {MessageType::InitialStateComplete, "InitialStateComplete", encodeInitialStateComplete(1),
         viaValue(decodeInitialStateComplete, encodeInitialStateComplete)},
        {MessageType::ChatRequest, "ChatRequest", encodeChatRequest("hi"),
         viaRecord<std::string>(decodeChatRequest, encodeChatRequest)},
        {MessageType::ChatMessage, "ChatMessage", encodeChatMessage({0x0102030405060708ull, 7, "Al", "yo!"}),
         viaRecord(decodeChatMessage, encodeChatMessage)},
        {MessageType::PlayerJoined, "PlayerJoined", encodePlayerJoined({7, shortProfile()}),
         viaRecord(decodePlayerJoined, encodePlayerJoined)},
        {MessageType::PlayerLeft, "PlayerLeft", encodePlayerLeft(0x01020304),
         viaValue(decodePlayerLeft, encodePlayerLeft)},
        {MessageType::WeatherUpdate, "WeatherUpdate",
         encodeWeatherUpdate({0.5f, -1.0f, {{0x11, 1.0f, 2.0f, 10.0f, 0.5f, 0.25f}}}),
         viaRecord(decodeWeatherUpdate, encodeWeatherUpdate)},
        {MessageType::TimeUpdate, "TimeUpdate", encodeTimeUpdate({3, 0.25f, 1200.0f, 0.5f, true}),
         viaRecord(decodeTimeUpdate, encodeTimeUpdate)},
        {MessageType::CommandRequest, "CommandRequest", encodeCommandRequest({2, "/t"}),
         viaRecord(decodeCommandRequest, encodeCommandRequest)},
        {MessageType::CommandResult, "CommandResult", encodeCommandResult({2, true, "ok"}),
         viaRecord(decodeCommandResult, encodeCommandResult)},
        {MessageType::RefillRequest, "RefillRequest", encodeRefillRequest(10),
         viaValue(decodeRefillRequest, encodeRefillRequest)},
        {MessageType::RefillResult, "RefillResult",
         encodeRefillResult({3, true, 250.0, 1.5, 2000.0, 200, "ok"}),
         viaRecord(decodeRefillResult, encodeRefillResult)},
        {MessageType::SurvivalStatus, "SurvivalStatus",
         encodeSurvivalStatus({true, 50.0, 100.0, 0.0, 2000.0, 0.5, 1.0, 60.0}),
         viaRecord(decodeSurvivalStatus, encodeSurvivalStatus)},
    };
}

} // namespace Mossgrid::Net::Test
