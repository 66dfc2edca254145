/*
 * Implements the frame layer: the 6-byte header, frame assembly, and the field reader and writer
 * that the message codecs use. PayloadReader wraps a Vennick::ByteReader and turns its underflow
 * into SerializationError, so decoders only ever raise the protocol's two error types. The payload
 * length limit is applied both when a header is read and when a frame or header is built.
 */
#include "net/Protocol.h"

#include <limits>

namespace Mossgrid::Net {

namespace {

constexpr const char* EndOfPayload = "Unexpected end of payload";

// Exactly MaxPayloadSize passes; one byte more is refused.
void checkPayloadLength(std::uint64_t length) {
    if (length > MaxPayloadSize) {
        throw ProtocolError("Payload is too large");
    }
}

// Runs one ByteReader read and reports a short payload in protocol terms.
template <typename Read> auto translated(Read&& read, const char* text = EndOfPayload) {
    try {
        return read();
    } catch (const Vennick::ByteUnderflow&) {
        throw SerializationError(text);
    }
}

} // namespace

MessageHeader MessageHeader::fromNetwork(const std::array<std::uint8_t, FrameHeaderSize>& bytes) {
    return fromNetwork(bytes.data());
}

MessageHeader MessageHeader::fromNetwork(const std::uint8_t* bytes) {
    Vennick::ByteReader reader(bytes, FrameHeaderSize);
    MessageHeader header;
    // Four bytes of length, then two of type, both big-endian, filling the 6-byte header.
    header.payloadLength = reader.u32be();
    header.type = reader.u16be();
    checkPayloadLength(header.payloadLength);
    return header;
}

std::array<std::uint8_t, FrameHeaderSize> MessageHeader::toNetwork() const {
    checkPayloadLength(payloadLength);
    // Built through ByteWriter so the layout matches what fromNetwork reads, then copied into the
    // fixed-size array.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(FrameHeaderSize);
    Vennick::ByteWriter writer(bytes);
    writer.u32be(payloadLength);
    writer.u16be(type);
    std::array<std::uint8_t, FrameHeaderSize> out{};
    for (std::size_t i = 0; i < FrameHeaderSize; ++i) {
        out[i] = bytes[i];
    }
    return out;
}

Message::Message(MessageHeader header, std::vector<std::uint8_t>&& messagePayload) {
    // Ties a payload read off the wire to the length its header declared.
    if (messagePayload.size() != header.payloadLength) {
        throw ProtocolError("Payload size does not match message header");
    }
    type = header.type;
    payload = std::move(messagePayload);
}

std::vector<std::uint8_t> encodeFrame(const Message& message) {
    checkPayloadLength(message.payload.size());
    std::vector<std::uint8_t> frame;
    frame.reserve(FrameHeaderSize + message.payload.size());
    Vennick::ByteWriter writer(frame);
    // The cast cannot truncate once checkPayloadLength has passed.
    writer.u32be(static_cast<std::uint32_t>(message.payload.size()));
    writer.u16be(message.type);
    writer.bytes(message.payload.data(), message.payload.size());
    return frame;
}

void expectType(std::uint16_t actual, std::uint16_t expected) {
    if (actual != expected) {
        throw ProtocolError("Unexpected message type");
    }
}

Message encodeDisconnect() {
    return Message(MessageType::Disconnect);
}

PayloadReader::PayloadReader(const std::vector<std::uint8_t>& payload, std::size_t offset)
    : m_reader(payload) {
    // An offset past the end of the payload throws SerializationError here, before any field is
    // read.
    translated([&] { m_reader.skip(offset); });
}

std::uint8_t PayloadReader::u8() {
    return translated([&] { return m_reader.u8(); });
}

bool PayloadReader::boolean() {
    // Any non-zero byte reads as true; PayloadWriter::boolean writes 1 for true.
    return u8() != 0;
}

std::uint32_t PayloadReader::u32() {
    return translated([&] { return m_reader.u32(); });
}

std::int32_t PayloadReader::i32() {
    return translated([&] { return m_reader.i32(); });
}

std::uint64_t PayloadReader::u64() {
    return translated([&] { return m_reader.u64(); });
}

float PayloadReader::f32() {
    return translated([&] { return m_reader.f32(); });
}

double PayloadReader::f64() {
    return translated([&] { return m_reader.f64(); });
}

std::string PayloadReader::bytes(std::size_t size) {
    return translated([&] { return m_reader.string(size); });
}

bool PayloadReader::holds(std::uint64_t count, std::size_t elementSize) const {
    // Dividing what is left, rather than multiplying count by elementSize, cannot overflow. With
    // 100 bytes left and 28-byte elements, 100 / 28 = 3, so a count of 4 fails. An element size of
    // 0 always fits.
    return elementSize == 0 || count <= static_cast<std::uint64_t>(remaining()) / elementSize;
}

void PayloadWriter::string(std::string_view text) {
    writeString(m_out, text);
}

void writeString(std::vector<std::uint8_t>& out, std::string_view text) {
    // The count field is 32 bits, so text of up to 4,294,967,295 bytes can be written.
    if (static_cast<std::uint64_t>(text.size()) > std::numeric_limits<std::uint32_t>::max()) {
        throw SerializationError("String is too large to serialize");
    }
    Vennick::ByteWriter writer(out);
    writer.u32(static_cast<std::uint32_t>(text.size()));
    writer.bytes(text);
}

std::string readString(PayloadReader& reader) {
    const std::uint32_t size = reader.u32();
    // The count is checked against what arrived before any allocation.
    if (size > reader.remaining()) {
        // Gives the string-specific message and refuses the count before bytes() is asked for that
        // many bytes.
        throw SerializationError("Unexpected end of payload while reading string");
    }
    return reader.bytes(size);
}

} // namespace Mossgrid::Net
