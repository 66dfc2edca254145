/*
 * Checks the frame layer and the payload primitives: the six-byte header (a 32-bit big-endian
 * payload length, then a 16-bit big-endian type), encodeFrame's header-then-payload output, and
 * the payload limit of MaxPayloadSize (16,777,216 bytes, inclusive) on both encoding and decoding.
 * It also checks PayloadReader, PayloadWriter and the string helpers, whose fields are
 * little-endian. throwsWith pins each failure to its exception class and its exact what() text.
 */
#include "net/Protocol.h"

#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

namespace {

// Builds the expected header bytes by hand, most significant byte first; a length of 0x1000000
// gives 01 00 00 00.
std::array<std::uint8_t, 6> headerBytes(std::uint32_t length, std::uint16_t type) {
    return {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
            std::uint8_t(length),       std::uint8_t(type >> 8),    std::uint8_t(type)};
}

} // namespace

TEST(FrameHeader, ReadsBigEndianLengthAndType) {
    const MessageHeader header = MessageHeader::fromNetwork({0x00, 0x00, 0x00, 0x15, 0x00, 0x67});
    EXPECT_EQ(header.payloadLength, 21u);
    EXPECT_EQ(header.type, toCode(MessageType::BlockUpdate));

    // Every byte differs, so a field read from the wrong position or in the wrong order shows up;
    // toNetwork must give back the same six bytes.
    const MessageHeader odd = MessageHeader::fromNetwork({0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5});
    EXPECT_EQ(odd.payloadLength, 0x00A1B2C3u);
    EXPECT_EQ(odd.type, 0xD4E5);
    EXPECT_EQ(odd.toNetwork(), (std::array<std::uint8_t, 6>{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}));
}

// 0x1000000 is exactly the limit and passes; 0x1000001 and the largest 32-bit length are refused,
// and toNetwork refuses an oversized header as well.
TEST(FrameHeader, PayloadLimitIsInclusive) {
    EXPECT_EQ(MessageHeader::fromNetwork(headerBytes(0x1000000, 1)).payloadLength, 0x1000000u);
    EXPECT_TRUE(throwsWith<ProtocolError>([] { MessageHeader::fromNetwork(headerBytes(0x1000001, 1)); },
                                          "Payload is too large"));
    EXPECT_TRUE(throwsWith<ProtocolError>([] { MessageHeader::fromNetwork(headerBytes(0xFFFFFFFF, 1)); },
                                          "Payload is too large"));

    EXPECT_EQ((MessageHeader{0x1000000, 7}.toNetwork()), headerBytes(0x1000000, 7));
    EXPECT_TRUE(throwsWith<ProtocolError>(
        [] {
            MessageHeader{0x1000001, 7}.toNetwork();
        },
        "Payload is too large"));
}

TEST(Frame, EncodesHeaderThenPayload) {
    // An empty payload yields only the header, here with length 0 and type 0x69.
    EXPECT_EQ(encodeFrame(encodeDisconnect()), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x69}));
    EXPECT_EQ(encodeFrame(Message(0x0102, Bytes{0xAA, 0xBB, 0xCC})),
              (Bytes{0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0xAA, 0xBB, 0xCC}));
}

TEST(Frame, LargestPayloadIsFramedAndOneMoreByteRefused) {
    Message message(MessageType::GridItemSnapshot, Bytes(MaxPayloadSize, 0x5A));
    const Bytes frame = encodeFrame(message);
    // 16,777,222 is 6 header bytes plus MaxPayloadSize payload bytes; the length field reads 01 00
    // 00 00 and the type 00 6A.
    ASSERT_EQ(frame.size(), 16777222u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x6A}));
    EXPECT_EQ(frame.back(), 0x5A);

    // One byte past the limit makes encodeFrame throw.
    message.payload.push_back(0);
    EXPECT_TRUE(throwsWith<ProtocolError>([&] { encodeFrame(message); }, "Payload is too large"));
}

TEST(Frame, MessageFromHeaderChecksPayloadSize) {
    const Message message(MessageHeader{3, 113}, Bytes{1, 2, 3});
    EXPECT_EQ(message.type, 113);
    EXPECT_EQ(message.payload, (Bytes{1, 2, 3}));

    const Message empty(MessageHeader{0, 105}, Bytes{});
    EXPECT_EQ(empty.type, 105);
    EXPECT_TRUE(empty.payload.empty());

    // The header announces 3 bytes; payloads one byte shorter and one byte longer are both
    // refused.
    for (const Bytes& payload : {Bytes{1, 2}, Bytes{1, 2, 3, 4}}) {
        EXPECT_TRUE(throwsWith<ProtocolError>(
            [&] {
                Message(MessageHeader{3, 113}, Bytes(payload));
            },
            "Payload size does not match message header"));
    }
}

TEST(Frame, ExpectTypeRefusesAnotherType) {
    // expectType takes the actual code and the expected type, given as an enumerator or a raw
    // code; 112 is WeatherUpdate's code, and 111 against 112 throws.
    EXPECT_NO_THROW(expectType(112, MessageType::WeatherUpdate));
    EXPECT_TRUE(throwsWith<ProtocolError>([] { expectType(111, 112); }, "Unexpected message type"));
}

TEST(PayloadFields, ReadLittleEndianAndRefuseShortFieldsWithoutConsuming) {
    // Bytes 0 and 1 are two booleans, bytes 2 to 5 a u32 read as 0x04030201, and bytes 6 to 9 the
    // i32 -2 (FE FF FF FF).
    const Bytes payload{0x02, 0x00, 0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF};
    PayloadReader reader(payload);
    EXPECT_TRUE(reader.boolean()); // any byte but zero is true
    EXPECT_FALSE(reader.boolean());
    EXPECT_EQ(reader.u32(), 0x04030201u);
    // Only 4 bytes remain, fewer than a u64 needs; the throw leaves the offset at 6, so the
    // following i32 still reads bytes 6 to 9.
    EXPECT_TRUE(throwsWith<SerializationError>([&] { reader.u64(); }, "Unexpected end of payload"));
    EXPECT_EQ(reader.offset(), 6u);
    EXPECT_EQ(reader.i32(), -2);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_TRUE(throwsWith<SerializationError>([&] { reader.u8(); }, "Unexpected end of payload"));

    // The second argument is the starting offset; 11 lies past the 10-byte payload and is refused
    // at construction.
    EXPECT_EQ(PayloadReader(payload, 6).i32(), -2);
    EXPECT_TRUE(
        throwsWith<SerializationError>([&] { PayloadReader(payload, 11); }, "Unexpected end of payload"));
}

TEST(PayloadFields, WriterEncodesBoolsAsZeroOrOne) {
    Bytes out;
    PayloadWriter writer(out);
    writer.boolean(true);
    writer.boolean(false);
    writer.f32(1.0f);
    writer.f64(-2.0);
    // 1.0f is 0x3F800000 and -2.0 is 0xC000000000000000, both written low byte first.
    EXPECT_EQ(out, (Bytes{0x01, 0x00, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}));
}

TEST(PayloadStrings, RoundTripIncludingEmptyAndBinaryBytes) {
    Bytes out;
    writeString(out, "");
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0}));
    // A string is a little-endian u32 count followed by its raw bytes; an embedded zero and 0xFF
    // pass through unchanged.
    writeString(out, std::string("a\0\xFF", 3));
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 3, 0, 0, 0, 'a', 0x00, 0xFF}));

    PayloadReader reader(out);
    EXPECT_EQ(readString(reader), "");
    EXPECT_EQ(readString(reader), std::string("a\0\xFF", 3));
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(PayloadStrings, ShortCountAndShortBodyHaveTheirOwnTexts) {
    struct Case {
        Bytes payload;
        const char* text;
    };
    // A count that cannot be read at all gives the generic text. A count whose body is short,
    // including 0xFFFFFFFF with no body, gives the string-specific text.
    const Case cases[] = {
        {{}, "Unexpected end of payload"},
        {{10, 0, 0}, "Unexpected end of payload"},
        {concat({le32(10), Bytes(9, 'x')}), "Unexpected end of payload while reading string"},
        {le32(0xFFFFFFFF), "Unexpected end of payload while reading string"},
    };
    for (const Case& c : cases) {
        PayloadReader reader(c.payload);
        EXPECT_TRUE(throwsWith<SerializationError>([&] { readString(reader); }, c.text));
    }
}

TEST(PayloadStrings, StringOfFourGibibytesIsRefused) {
    // Address space only: the pages are never touched.
    const std::size_t size = std::size_t(1) << 32;
    // 2^32 bytes is one more than the largest u32 count can hold.
    void* region = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    Bytes out{7};
    EXPECT_TRUE(throwsWith<SerializationError>(
        [&] { writeString(out, std::string_view(static_cast<const char*>(region), size)); },
        "String is too large to serialize"));
    // The buffer still holds only its earlier byte, so the length is checked before any count is
    // appended.
    EXPECT_EQ(out, Bytes{7});
    munmap(region, size);
}
