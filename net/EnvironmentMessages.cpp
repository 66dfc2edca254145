/*
 * Encodes and decodes the chat, weather, time, command, refill and survival messages, one
 * encode/decode pair per record. Each encoder appends the record's fields in declaration order to
 * a fresh payload through PayloadWriter and tags the Message with its type. Each decoder first
 * checks the type with expectType, then reads the same fields in the same order through
 * PayloadReader, so the two halves of a pair must change together. A short payload surfaces as
 * SerializationError from the reader; only the weather pair adds a count limit and a length check
 * of its own.
 */
#include "net/EnvironmentMessages.h"

namespace Mossgrid::Net {

namespace {

// Bytes of one cloud on the wire: the u64 id (8) plus five f32 fields (5 × 4 = 20). The decoder's
// length check relies on it, so it must change with any cloud field.
constexpr std::size_t CloudWireSize = 28;

// Shared by encoder and decoder so that both refuse the same counts; exactly MaxWeatherClouds
// passes, and one more throws.
void checkCloudCount(std::uint64_t count) {
    if (count > MaxWeatherClouds) {
        throw ProtocolError("weather update contains too many clouds");
    }
}

} // namespace

// A chat request is the bare length-prefixed text, a 4-byte count and then the bytes, so "hi"
// becomes a 6-byte payload.
Message encodeChatRequest(const std::string& text) {
    std::vector<std::uint8_t> payload;
    writeString(payload, text);
    return Message(MessageType::ChatRequest, std::move(payload));
}

std::string decodeChatRequest(const Message& message) {
    expectType(message.type, MessageType::ChatRequest);
    PayloadReader reader(message);
    return readString(reader);
}

Message encodeChatMessage(const ChatMessage& chat) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Layout: u64 id, u32 player, then two length-prefixed strings, so 12 bytes plus 4 and the
    // text for each string.
    writer.u64(chat.messageId);
    writer.u32(chat.playerId);
    writer.string(chat.senderName);
    writer.string(chat.text);
    return Message(MessageType::ChatMessage, std::move(payload));
}

ChatMessage decodeChatMessage(const Message& message) {
    expectType(message.type, MessageType::ChatMessage);
    PayloadReader reader(message);
    ChatMessage chat;
    chat.messageId = reader.u64();
    chat.playerId = reader.u32();
    chat.senderName = readString(reader);
    chat.text = readString(reader);
    return chat;
}

Message encodeWeatherUpdate(const WeatherUpdate& weather) {
    checkCloudCount(weather.clouds.size());
    std::vector<std::uint8_t> payload;
    // Reserves the exact size once: 12 bytes for the two wind floats and the count, then 28 per
    // cloud, so 3 clouds take 96 bytes.
    payload.reserve(12 + CloudWireSize * weather.clouds.size());
    PayloadWriter writer(payload);
    writer.f32(weather.windX);
    writer.f32(weather.windZ);
    // The cast cannot truncate, because checkCloudCount has already held the size to
    // MaxWeatherClouds.
    writer.u32(static_cast<std::uint32_t>(weather.clouds.size()));
    for (const CloudState& cloud : weather.clouds) {
        writer.u64(cloud.cloudId);
        writer.f32(cloud.x);
        writer.f32(cloud.z);
        writer.f32(cloud.radius);
        writer.f32(cloud.strength);
        writer.f32(cloud.rainIntensity);
    }
    return Message(MessageType::WeatherUpdate, std::move(payload));
}

WeatherUpdate decodeWeatherUpdate(const Message& message) {
    expectType(message.type, MessageType::WeatherUpdate);
    PayloadReader reader(message);
    WeatherUpdate weather;
    weather.windX = reader.f32();
    weather.windZ = reader.f32();
    const std::uint32_t count = reader.u32();
    // The count is judged before the payload length, so a count above the limit reports
    // ProtocolError even when the bytes for it are present.
    checkCloudCount(count);
    // With no clouds there is nothing more to read or reserve.
    if (count == 0) {
        return weather;
    }
    // Checked before reserve, so a count the payload cannot back allocates nothing. With 100 bytes
    // left, 100 / 28 = 3 clouds fit and a count of 4 is refused.
    if (!reader.holds(count, CloudWireSize)) {
        throw SerializationError("Unexpected end of payload");
    }
    weather.clouds.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CloudState cloud;
        cloud.cloudId = reader.u64();
        cloud.x = reader.f32();
        cloud.z = reader.f32();
        cloud.radius = reader.f32();
        cloud.strength = reader.f32();
        cloud.rainIntensity = reader.f32();
        weather.clouds.push_back(cloud);
    }
    return weather;
}

Message encodeTimeUpdate(const TimeUpdate& time) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Fixed 21-byte payload: a u64 day, three f32 fields and one byte for paused.
    writer.u64(time.day);
    writer.f32(time.dayPhase);
    writer.f32(time.dayLengthSeconds);
    writer.f32(time.lunarPhase);
    writer.boolean(time.paused);
    return Message(MessageType::TimeUpdate, std::move(payload));
}

TimeUpdate decodeTimeUpdate(const Message& message) {
    expectType(message.type, MessageType::TimeUpdate);
    PayloadReader reader(message);
    TimeUpdate time;
    time.day = reader.u64();
    time.dayPhase = reader.f32();
    time.dayLengthSeconds = reader.f32();
    time.lunarPhase = reader.f32();
    time.paused = reader.boolean();
    return time;
}

Message encodeCommandRequest(const CommandRequest& request) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // A command request and its result both open with the u64 requestId; here the length-prefixed
    // text follows it.
    writer.u64(request.requestId);
    writer.string(request.text);
    return Message(MessageType::CommandRequest, std::move(payload));
}

CommandRequest decodeCommandRequest(const Message& message) {
    expectType(message.type, MessageType::CommandRequest);
    PayloadReader reader(message);
    CommandRequest request;
    request.requestId = reader.u64();
    request.text = readString(reader);
    return request;
}

Message encodeCommandResult(const CommandResult& result) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    writer.u64(result.requestId);
    writer.boolean(result.success);
    writer.string(result.text);
    return Message(MessageType::CommandResult, std::move(payload));
}

CommandResult decodeCommandResult(const Message& message) {
    expectType(message.type, MessageType::CommandResult);
    PayloadReader reader(message);
    CommandResult result;
    result.requestId = reader.u64();
    result.success = reader.boolean();
    result.text = readString(reader);
    return result;
}

// A refill request is the u64 id alone, an 8-byte payload.
Message encodeRefillRequest(std::uint64_t requestId) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    writer.u64(requestId);
    return Message(MessageType::RefillRequest, std::move(payload));
}

std::uint64_t decodeRefillRequest(const Message& message) {
    expectType(message.type, MessageType::RefillRequest);
    PayloadReader reader(message);
    return reader.u64();
}

Message encodeRefillResult(const RefillResult& result) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Layout: u64 id, one byte success, three f64 amounts, one byte source quantity and the
    // message string, so 38 bytes plus the message text.
    writer.u64(result.requestId);
    writer.boolean(result.success);
    writer.f64(result.addedMl);
    writer.f64(result.waterMl);
    writer.f64(result.packCapacityMl);
    writer.u8(result.sourceQuantity);
    writer.string(result.message);
    return Message(MessageType::RefillResult, std::move(payload));
}

RefillResult decodeRefillResult(const Message& message) {
    expectType(message.type, MessageType::RefillResult);
    PayloadReader reader(message);
    RefillResult result;
    result.requestId = reader.u64();
    result.success = reader.boolean();
    result.addedMl = reader.f64();
    result.waterMl = reader.f64();
    result.packCapacityMl = reader.f64();
    result.sourceQuantity = reader.u8();
    result.message = readString(reader);
    return result;
}

Message encodeSurvivalStatus(const SurvivalStatus& status) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Fixed 57-byte payload: one byte for enabled, then seven f64 fields in the order
    // decodeSurvivalStatus reads them.
    writer.boolean(status.enabled);
    writer.f64(status.health);
    writer.f64(status.maxHealth);
    writer.f64(status.waterMl);
    writer.f64(status.packCapacityMl);
    writer.f64(status.pendingThirstMl);
    writer.f64(status.emptySeconds);
    writer.f64(status.emptyGraceSeconds);
    return Message(MessageType::SurvivalStatus, std::move(payload));
}

SurvivalStatus decodeSurvivalStatus(const Message& message) {
    expectType(message.type, MessageType::SurvivalStatus);
    PayloadReader reader(message);
    SurvivalStatus status;
    status.enabled = reader.boolean();
    status.health = reader.f64();
    status.maxHealth = reader.f64();
    status.waterMl = reader.f64();
    status.packCapacityMl = reader.f64();
    status.pendingThirstMl = reader.f64();
    status.emptySeconds = reader.f64();
    status.emptyGraceSeconds = reader.f64();
    return status;
}

} // namespace Mossgrid::Net
