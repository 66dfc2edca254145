/*
 * Declares the records carried by the environment, chat, command and survival messages, and an
 * encode/decode pair for each. The records are plain values with defaulted equality, so a decoded
 * copy can be compared with the record it was encoded from, field by field. The chat request and
 * the refill request carry a single value, and their pairs take and return that value directly
 * instead of a record.
 */
#pragma once

// Environment, chat, command and survival messages (108, 109, 112 to 118).

#include "net/Protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Mossgrid::Net {

struct ChatMessage {
    std::uint64_t messageId = 0;
    std::uint32_t playerId = 0;
    std::string senderName;
    std::string text;

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

struct CloudState {
    std::uint64_t cloudId = 0;
    float x = 0.0f;
    float z = 0.0f;
    // The fields go over the wire as 28 bytes in this order; CloudWireSize in the codec mirrors
    // it.
    float radius = 0.0f;
    float strength = 0.0f;
    float rainIntensity = 0.0f;

    friend bool operator==(const CloudState&, const CloudState&) = default;
};

struct WeatherUpdate {
    float windX = 0.0f;
    float windZ = 0.0f;
    // At most MaxWeatherClouds entries can be encoded or decoded.
    std::vector<CloudState> clouds;

    friend bool operator==(const WeatherUpdate&, const WeatherUpdate&) = default;
};

struct TimeUpdate {
    std::uint64_t day = 0;
    // These defaults matter only for a record built locally; decodeTimeUpdate overwrites every
    // field from the payload.
    float dayPhase = 0.5f;
    float dayLengthSeconds = 1200.0f;
    float lunarPhase = 0.0f;
    bool paused = false;

    friend bool operator==(const TimeUpdate&, const TimeUpdate&) = default;
};

struct CommandRequest {
    std::uint64_t requestId = 0;
    std::string text;

    friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
};

struct CommandResult {
    std::uint64_t requestId = 0;
    bool success = false;
    std::string text;

    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

struct RefillResult {
    std::uint64_t requestId = 0;
    bool success = false;
    double addedMl = 0.0;
    double waterMl = 0.0;
    double packCapacityMl = 0.0;
    // One byte on the wire, so the value ranges from 0 to 255.
    std::uint8_t sourceQuantity = 0;
    std::string message;

    friend bool operator==(const RefillResult&, const RefillResult&) = default;
};

struct SurvivalStatus {
    bool enabled = false;
    // Each of these doubles is sent as an 8-byte f64, so values keep their full precision through
    // an encode and decode.
    double health = 0.0;
    double maxHealth = 0.0;
    double waterMl = 0.0;
    double packCapacityMl = 0.0;
    double pendingThirstMl = 0.0;
    double emptySeconds = 0.0;
    double emptyGraceSeconds = 0.0;

    friend bool operator==(const SurvivalStatus&, const SurvivalStatus&) = default;
};

Message encodeChatRequest(const std::string& text);
std::string decodeChatRequest(const Message& message);

Message encodeChatMessage(const ChatMessage& chat);
ChatMessage decodeChatMessage(const Message& message);

// Throws ProtocolError "weather update contains too many clouds" for more
// than MaxWeatherClouds: a frame that every client would refuse is never built.
Message encodeWeatherUpdate(const WeatherUpdate& weather);
// Throws ProtocolError for a count above MaxWeatherClouds, and SerializationError when fewer than
// count × 28 bytes follow the 12-byte head.
WeatherUpdate decodeWeatherUpdate(const Message& message);

Message encodeTimeUpdate(const TimeUpdate& time);
TimeUpdate decodeTimeUpdate(const Message& message);

Message encodeCommandRequest(const CommandRequest& request);
CommandRequest decodeCommandRequest(const Message& message);

Message encodeCommandResult(const CommandResult& result);
CommandResult decodeCommandResult(const Message& message);

Message encodeRefillRequest(std::uint64_t requestId);
std::uint64_t decodeRefillRequest(const Message& message);

Message encodeRefillResult(const RefillResult& result);
RefillResult decodeRefillResult(const Message& message);

Message encodeSurvivalStatus(const SurvivalStatus& status);
SurvivalStatus decodeSurvivalStatus(const Message& message);

} // namespace Mossgrid::Net
