#pragma once

// The frame layer of the game protocol: a 6-byte big-endian header
// (payload length, message type) followed by a little-endian payload.
// Everything here is stateless and may be used from any thread.

#include "util/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid::Net {

inline constexpr std::int32_t ProtocolVersion = 20;
// The largest payload a frame may carry; the limit itself is allowed.
inline constexpr std::uint32_t MaxPayloadSize = 0x1000000;
inline constexpr std::size_t FrameHeaderSize = 6;

inline constexpr std::uint32_t MaxWeatherClouds = 4096;
inline constexpr std::size_t MaxChatLength = 512;
inline constexpr std::size_t MaxCommandLength = 512;

enum class MessageType : std::uint16_t {
    Hello = 1,
    HelloReply = 2,
    WorldInfo = 100,
    PlayerSpawn = 101,
    InputCommand = 102,
    BlockUpdate = 103,
    ObjectUpdate = 104,
    Disconnect = 105,
    GridItemSnapshot = 106,
    InitialStateComplete = 107,
    ChatRequest = 108,
    ChatMessage = 109,
    PlayerJoined = 110,
    PlayerLeft = 111,
    WeatherUpdate = 112,
    TimeUpdate = 113,
    CommandRequest = 114,
    CommandResult = 115,
    RefillRequest = 116,
    RefillResult = 117,
    SurvivalStatus = 118,
};

constexpr std::uint16_t toCode(MessageType type) {
    return static_cast<std::uint16_t>(type);
}

// Faults of the framing and of the message kind.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Faults of the field encodings: missing bytes, a string too long to encode.
class SerializationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MessageHeader {
    std::uint32_t payloadLength = 0;
    std::uint16_t type = 0;

    // Both throw ProtocolError "Payload is too large" when payloadLength is
    // above MaxPayloadSize, so a hostile length is refused before any
    // payload byte is read or buffer reserved.
    static MessageHeader fromNetwork(const std::array<std::uint8_t, FrameHeaderSize>& bytes);
    static MessageHeader fromNetwork(const std::uint8_t* bytes);
    std::array<std::uint8_t, FrameHeaderSize> toNetwork() const;

    friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

struct Message {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> payload;

    Message() = default;
    explicit Message(std::uint16_t messageType, std::vector<std::uint8_t> messagePayload = {})
        : type(messageType), payload(std::move(messagePayload)) {}
    explicit Message(MessageType messageType, std::vector<std::uint8_t> messagePayload = {})
        : Message(toCode(messageType), std::move(messagePayload)) {}
    // Throws ProtocolError unless the payload has the header's length.
    Message(MessageHeader header, std::vector<std::uint8_t>&& messagePayload);

    friend bool operator==(const Message&, const Message&) = default;
};

// The 6 header bytes followed by the payload, allocated once.
std::vector<std::uint8_t> encodeFrame(const Message& message);

// The first step of every decoder.
void expectType(std::uint16_t actual, std::uint16_t expected);
inline void expectType(std::uint16_t actual, MessageType expected) {
    expectType(actual, toCode(expected));
}

// A Disconnect is its type alone.
Message encodeDisconnect();

// The read cursor of a decoder over a payload it does not own. Every read
// checks the bytes left first and throws SerializationError
// "Unexpected end of payload" without consuming anything when they are short.
class PayloadReader {
public:
    explicit PayloadReader(const std::vector<std::uint8_t>& payload, std::size_t offset = 0);
    explicit PayloadReader(const Message& message, std::size_t offset = 0)
        : PayloadReader(message.payload, offset) {}

    std::uint8_t u8();
    bool boolean();
    std::uint32_t u32();
    std::int32_t i32();
    std::uint64_t u64();
    float f32();
    double f64();
    // The raw bytes of a string whose count has already been read.
    std::string bytes(std::size_t size);

    std::size_t remaining() const { return m_reader.remaining(); }
    std::size_t offset() const { return m_reader.position(); }

    // True when count elements of elementSize bytes each fit in what is
    // left; lets a list decoder refuse a count before reserving for it.
    bool holds(std::uint64_t count, std::size_t elementSize) const;

private:
    Vennick::ByteReader m_reader;
};

// Appends payload fields to a byte vector.
class PayloadWriter {
public:
    explicit PayloadWriter(std::vector<std::uint8_t>& out) : m_out(out), m_writer(out) {}

    void u8(std::uint8_t v) { m_writer.u8(v); }
    void boolean(bool v) { m_writer.u8(v ? 1 : 0); }
    void u32(std::uint32_t v) { m_writer.u32(v); }
    void i32(std::int32_t v) { m_writer.i32(v); }
    void u64(std::uint64_t v) { m_writer.u64(v); }
    void f32(float v) { m_writer.f32(v); }
    void f64(double v) { m_writer.f64(v); }
    void string(std::string_view text);

private:
    std::vector<std::uint8_t>& m_out;
    Vennick::ByteWriter m_writer;
};

// uint32 byte count, then the bytes as they are. Throws SerializationError
// "String is too large to serialize" for 2^32 bytes or more.
void writeString(std::vector<std::uint8_t>& out, std::string_view text);
std::string readString(PayloadReader& reader);

} // namespace Mossgrid::Net
