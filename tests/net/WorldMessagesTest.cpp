/*
 * Round-trips the world records (input, block, object and grid item snapshot) with extreme values,
 * and checks their sizes, their flag bytes and the refusals for short payloads. For grid item
 * snapshots it also checks the announced word count against the bytes present and the frame limit
 * for oversized lists. It also checks that encodeGridItemSnapshotFrame, which frames straight from
 * a pointer and a count, gives the same bytes as encodeGridItemSnapshot followed by encodeFrame.
 */
#include "net/WorldMessages.h"

#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

using namespace Mossgrid;
using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

TEST(WorldMessages, RecordsRoundTripWithExtremeValues) {
    const InputCommand input{
        0xFFFFFFFF, MovementFlags::Forward | MovementFlags::Sprint | MovementFlags::Flying, -179.5f, 89.0f};
    const Message inputMessage = encodeInputCommand(input);
    EXPECT_EQ(inputMessage.payload.size(), 16u);
    // The flags land at payload offset 4, right after the first 4-byte field, as 0x92.
    EXPECT_EQ(inputMessage.payload[4], 0x92);
    EXPECT_EQ(decodeInputCommand(inputMessage), input);

    const BlockUpdate update{{INT32_MIN, -1, INT32_MAX}, 0xFFFFFFFFFFFFFFFFull, false};
    EXPECT_EQ(decodeBlockUpdate(encodeBlockUpdate(update)), update);

    const ObjectUpdate object{
        3,      -1.5f, 2.25f, 1e9f,   0.1f,
        -9.81f, 0.0f,  45.0f, -30.0f, ObjectUpdateFlags::OnSurface | ObjectUpdateFlags::InWater};
    const Message objectMessage = encodeObjectUpdate(object);
    // 40 bytes are ten 4-byte fields: the id, eight floats and the flags. OnSurface | InWater
    // reads back as 5.
    EXPECT_EQ(objectMessage.payload.size(), 40u);
    EXPECT_EQ(decodeObjectUpdate(objectMessage), object);
    EXPECT_EQ(decodeObjectUpdate(objectMessage).flags, 5u);

    GridItemSnapshot snapshot{-3, 0, 7, {}};
    // Every word differs; 12 coordinate bytes, a 4-byte count and 576 eight-byte words make 4624.
    for (std::uint64_t i = 0; i < 576; ++i) {
        snapshot.blocks.push_back(i * 0x0101010101ull);
    }
    const Message snapshotMessage = encodeGridItemSnapshot(snapshot);
    EXPECT_EQ(snapshotMessage.payload.size(), 4624u);
    EXPECT_EQ(decodeGridItemSnapshot(snapshotMessage), snapshot);
}

TEST(WorldMessages, BlockUpdateNeedsItsReplaceByteAndReadsAnyNonZeroAsTrue) {
    Message message = encodeBlockUpdate({{1, 2, 3}, 4, false});
    // The three coordinates and the word fill bytes 0 to 19, so truncating to 20 drops only the
    // replace byte at index 20.
    EXPECT_TRUE(throwsWith<SerializationError>([&] { decodeBlockUpdate(truncated(message, 20)); },
                                               "Unexpected end of payload"));
    message.payload[20] = 0x05;
    EXPECT_TRUE(decodeBlockUpdate(message).replace);
}

TEST(GridItemSnapshotDecoding, CountIsCheckedAgainstTheBytesPresent) {
    const Bytes head = concat({le32(1), le32(2), le32(3)});
    // Writes the three coordinates, the announced count, then `present` words, so the count and
    // the words present can differ.
    auto withWords = [&](std::uint32_t count, std::size_t present) {
        Bytes payload = concat({head, le32(count)});
        for (std::size_t i = 0; i < present; ++i) {
            const Bytes word = le64(0x100 + i);
            payload.insert(payload.end(), word.begin(), word.end());
        }
        return withPayload(MessageType::GridItemSnapshot, payload);
    };

    const GridItemSnapshot empty = decodeGridItemSnapshot(withWords(0, 0));
    EXPECT_EQ(empty.gridZ, 3);
    EXPECT_TRUE(empty.blocks.empty());

    // Refused before anything is reserved for the announced words.
    EXPECT_TRUE(throwsWith<SerializationError>([&] { decodeGridItemSnapshot(withWords(0xFFFFFFFF, 0)); },
                                               "Unexpected end of payload"));
    // One word short of the 576 announced is refused.
    EXPECT_TRUE(throwsWith<SerializationError>([&] { decodeGridItemSnapshot(withWords(576, 575)); },
                                               "Unexpected end of payload"));

    // An extra word past the count is ignored. A capacity of exactly 576 shows the list was sized
    // from the count.
    const GridItemSnapshot extra = decodeGridItemSnapshot(withWords(576, 577));
    ASSERT_EQ(extra.blocks.size(), 576u);
    EXPECT_EQ(extra.blocks.back(), 0x100u + 575);
    EXPECT_EQ(extra.blocks.capacity(), 576u);
}

TEST(GridItemSnapshotEncoding, OversizedListIsRefusedWhenFramed) {
    // 16 bytes of coordinates and count plus 2,097,150 eight-byte words is exactly 16,777,216, the
    // limit. One more word still encodes, but encodeFrame refuses it.
    GridItemSnapshot largest{0, 0, 0, std::vector<PackedBlock>(2097150)};
    EXPECT_EQ(encodeFrame(encodeGridItemSnapshot(largest)).size(), 6u + MaxPayloadSize);

    largest.blocks.push_back(0);
    const Message tooLarge = encodeGridItemSnapshot(largest);
    EXPECT_TRUE(throwsWith<ProtocolError>([&] { encodeFrame(tooLarge); }, "Payload is too large"));
}

TEST(GridItemSnapshotEncoding, OnePassFrameHasTheBytesOfTheMessageFramed) {
    const std::vector<GridItemSnapshot> cases = {
        {0, 0, 0, {}},
        {-3, 511, 41, {0x0102030405060708ull, 0xFFFFFFFFFFFFFFFFull, 0}},
        {INT32_MIN, -1, INT32_MAX, std::vector<PackedBlock>(576, 0x8000000000000001ull)},
    };
    for (const GridItemSnapshot& s : cases) {
        // Covers no words, a few words, and extreme coordinates with a full grid item; the block
        // count is printed on failure.
        EXPECT_EQ(encodeGridItemSnapshotFrame(s.gridX, s.gridY, s.gridZ, s.blocks.data(), s.blocks.size()),
                  encodeFrame(encodeGridItemSnapshot(s)))
            << s.blocks.size();
    }
    // With 2,097,151 words, framing all but the last fills the payload exactly, and framing all of
    // them is refused.
    const std::vector<PackedBlock> tooMany(2097151);
    EXPECT_EQ(encodeGridItemSnapshotFrame(0, 0, 0, tooMany.data(), tooMany.size() - 1).size(),
              6u + MaxPayloadSize);
    EXPECT_TRUE(throwsWith<ProtocolError>(
        [&] { encodeGridItemSnapshotFrame(0, 0, 0, tooMany.data(), tooMany.size()); },
        "Payload is too large"));
}
