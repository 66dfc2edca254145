// The exact wire bytes of one frame of every message type, written out by
// hand from the message layouts (header big-endian, payload little-endian).

#include "tests/net/MessageSamples.h"
#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

namespace {

// Hex bytes separated by blanks; 'abc' stands for the ASCII bytes of abc.
Bytes hex(const std::string& text) {
    // Each blank-separated token is either quoted text, whose characters between the quotes are
    // copied as bytes, or a hex number. Quoted text therefore cannot hold a blank, and stoul
    // throws on a token that is not hex.
    Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token.front() == '\'') {
            out.insert(out.end(), token.begin() + 1, token.end() - 1);
        } else {
            out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
        }
    }
    return out;
}

// Holds one expected frame per message type, built once and kept for the process. Each string is
// the six-byte header followed by the payload, and is turned into bytes by hex.
const std::map<MessageType, std::string>& expectedFrames() {
    static const std::map<MessageType, std::string> frames{
        {MessageType::Hello,
         "00 00 00 23 00 01  14 00 00 00  02 00 00 00 'mc'  02 00 00 00 'u1'  02 00 00 00 'Al'"
         "  04 03 02 01  02 01 01 04 08 09 00 01 03"},
        {MessageType::HelloReply, "00 00 00 17 00 02  14 00 00 00  0F 00 00 00 'mossgrid-server'"},
        {MessageType::WorldInfo, "00 00 00 30 00 64  14 00 00 00  08 00 00 00  04 00 00 00  10 00 00 00"
                                 "  02 00 00 00  C0 FF FF FF  A0 FF FF FF  C0 FF FF FF  A0 FF FF FF"
                                 "  60 00 00 00  40 00 00 00  60 00 00 00"},
        {MessageType::PlayerSpawn, "00 00 00 1C 00 65  07 00 00 00  00 00 80 3F  00 00 00 C0  00 00 00 3F"
                                   "  00 00 00 40  00 00 20 41  00 00 00 40"},
        {MessageType::InputCommand, "00 00 00 10 00 66  07 00 00 00  92 00 00 00  00 00 B4 42  00 00 34 C2"},
        {MessageType::BlockUpdate, "00 00 00 15 00 67  FF FF FF FF  02 00 00 00  2C 01 00 00"
                                   "  04 10 FF 03 02 01 00 00  01"},
        {MessageType::ObjectUpdate, "00 00 00 28 00 68  09 00 00 00  00 00 80 3F  00 00 00 40  00 00 40 40"
                                    "  00 00 00 3F  00 00 80 BF  00 00 00 00  00 00 34 43  00 00 20 41"
                                    "  05 00 00 00"},
        {MessageType::Disconnect, "00 00 00 00 00 69"},
        {MessageType::GridItemSnapshot,
         "00 00 00 20 00 6A  01 00 00 00  FE FF FF FF  03 00 00 00  02 00 00 00"
         "  01 00 00 00 00 00 00 00  04 10 FF 03 02 01 00 00"},
        {MessageType::InitialStateComplete, "00 00 00 04 00 6B  01 00 00 00"},
        {MessageType::ChatRequest, "00 00 00 06 00 6C  02 00 00 00 'hi'"},
        {MessageType::ChatMessage, "00 00 00 19 00 6D  08 07 06 05 04 03 02 01  07 00 00 00"
                                   "  02 00 00 00 'Al'  03 00 00 00 'yo!'"},
        {MessageType::PlayerJoined, "00 00 00 1B 00 6E  07 00 00 00  01 00 00 00 'u'  01 00 00 00 'B'"
                                    "  01 00 00 00  02 01 01 04 08 09 00 00 00"},
        {MessageType::PlayerLeft, "00 00 00 04 00 6F  04 03 02 01"},
        {MessageType::WeatherUpdate, "00 00 00 28 00 70  00 00 00 3F  00 00 80 BF  01 00 00 00"
                                     "  11 00 00 00 00 00 00 00  00 00 80 3F  00 00 00 40  00 00 20 41"
                                     "  00 00 00 3F  00 00 80 3E"},
        {MessageType::TimeUpdate, "00 00 00 15 00 71  03 00 00 00 00 00 00 00  00 00 80 3E  00 00 96 44"
                                  "  00 00 00 3F  01"},
        {MessageType::CommandRequest, "00 00 00 0E 00 72  02 00 00 00 00 00 00 00  02 00 00 00 '/t'"},
        {MessageType::CommandResult, "00 00 00 0F 00 73  02 00 00 00 00 00 00 00  01  02 00 00 00 'ok'"},
        {MessageType::RefillRequest, "00 00 00 08 00 74  0A 00 00 00 00 00 00 00"},
        {MessageType::RefillResult, "00 00 00 28 00 75  03 00 00 00 00 00 00 00  01"
                                    "  00 00 00 00 00 40 6F 40  00 00 00 00 00 00 F8 3F"
                                    "  00 00 00 00 00 40 9F 40  C8  02 00 00 00 'ok'"},
        {MessageType::SurvivalStatus,
         "00 00 00 39 00 76  01  00 00 00 00 00 00 49 40  00 00 00 00 00 00 59 40"
         "  00 00 00 00 00 00 00 00  00 00 00 00 00 40 9F 40"
         "  00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 F0 3F"
         "  00 00 00 00 00 00 4E 40"},
    };
    return frames;
}

} // namespace

TEST(FrameBytes, EveryMessageTypeHasItsExactFrame) {
    const auto samples = codecSamples();
    // Matching counts keep the two lists the same length, and at() below throws for any sample
    // whose type has no frame.
    ASSERT_EQ(samples.size(), expectedFrames().size());
    for (const CodecSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const Bytes expected = hex(expectedFrames().at(sample.type));
        EXPECT_EQ(encodeFrame(sample.message), expected);

        // Reading the frame back: header, message, record, and the same bytes again.
        std::array<std::uint8_t, 6> headerBytes{};
        // The first six bytes form the header, and everything after them is handed over as the
        // payload.
        std::copy(expected.begin(), expected.begin() + 6, headerBytes.begin());
        const MessageHeader header = MessageHeader::fromNetwork(headerBytes);
        EXPECT_EQ(header.type, toCode(sample.type));
        // The header must encode back to the same six bytes, so fromNetwork and toNetwork agree on
        // every frame here.
        EXPECT_EQ(header.toNetwork(), headerBytes);
        const Message received(header, Bytes(expected.begin() + 6, expected.end()));
        // Samples without a roundTrip are checked only for their encoded bytes.
        if (sample.roundTrip) {
            EXPECT_EQ(sample.roundTrip(received), sample.message);
        }
    }
}

TEST(FrameBytes, DecodersIgnoreTrailingBytes) {
    for (const CodecSample& sample : codecSamples()) {
        if (!sample.roundTrip) {
            continue;
        }
        SCOPED_TRACE(sample.name);
        Message longer = sample.message;
        // Five extra bytes after a complete payload must be left unread, yielding the same record
        // as the untouched message.
        longer.payload.insert(longer.payload.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
        EXPECT_EQ(sample.roundTrip(longer), sample.message);
    }
}

// Every decoder is handed every other type's message, once with its real payload and once empty,
// plus a bare 0xFFFF code. All of them must fail on the type. The empty payload proves the type is
// checked first, since reading the payload first would report an end of payload instead.
TEST(FrameBytes, DecodersRefuseAnotherTypeBeforeReadingThePayload) {
    const auto samples = codecSamples();
    for (const CodecSample& sample : samples) {
        if (!sample.roundTrip) {
            continue;
        }
        SCOPED_TRACE(sample.name);
        for (const CodecSample& other : samples) {
            if (other.type == sample.type) {
                continue;
            }
            // Both a well-formed payload of the other kind and an empty one.
            EXPECT_TRUE(throwsWith<ProtocolError>([&] { sample.roundTrip(other.message); },
                                                  "Unexpected message type"));
            EXPECT_TRUE(throwsWith<ProtocolError>([&] { sample.roundTrip(Message(other.type)); },
                                                  "Unexpected message type"));
        }
        EXPECT_TRUE(throwsWith<ProtocolError>([&] { sample.roundTrip(Message(std::uint16_t{0xFFFF})); },
                                              "Unexpected message type"));
    }
}
