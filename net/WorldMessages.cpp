/*
 * Turns the world messages into byte payloads and back: each encoder appends its struct's fields
 * through a PayloadWriter in a fixed order and wraps them in a Message of its type. Each decoder
 * first checks the type with expectType, then reads the same fields in the same order through a
 * PayloadReader. Grid-item snapshots also have a one-pass frame writer that emits header and
 * payload together. Their decoder checks the announced word count against the bytes present before
 * allocating.
 */
#include "net/WorldMessages.h"

#include <bit>

namespace Mossgrid::Net {

Message encodeInputCommand(const InputCommand& input) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // The write order is the wire layout; decodeInputCommand reads these four fields in the same
    // sequence, so the two must change together.
    writer.u32(input.playerId);
    writer.u32(input.movementFlags);
    writer.f32(input.yaw);
    writer.f32(input.pitch);
    return Message(MessageType::InputCommand, std::move(payload));
}

InputCommand decodeInputCommand(const Message& message) {
    expectType(message.type, MessageType::InputCommand);
    PayloadReader reader(message);
    InputCommand input;
    input.playerId = reader.u32();
    input.movementFlags = reader.u32();
    input.yaw = reader.f32();
    input.pitch = reader.f32();
    return input;
}

Message encodeBlockUpdate(const BlockUpdate& update) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Three coordinates, the 8-byte packed block and the replace flag, read back in exactly this
    // order by decodeBlockUpdate.
    writer.i32(update.position.x);
    writer.i32(update.position.y);
    writer.i32(update.position.z);
    writer.u64(update.block);
    writer.boolean(update.replace);
    return Message(MessageType::BlockUpdate, std::move(payload));
}

BlockUpdate decodeBlockUpdate(const Message& message) {
    expectType(message.type, MessageType::BlockUpdate);
    PayloadReader reader(message);
    BlockUpdate update;
    update.position.x = reader.i32();
    update.position.y = reader.i32();
    update.position.z = reader.i32();
    update.block = reader.u64();
    update.replace = reader.boolean();
    return update;
}

Message encodeObjectUpdate(const ObjectUpdate& update) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Ten fields, object id first and flags last; decodeObjectUpdate relies on exactly this
    // sequence.
    writer.u32(update.objectId);
    writer.f32(update.x);
    writer.f32(update.y);
    writer.f32(update.z);
    writer.f32(update.speedX);
    writer.f32(update.speedY);
    writer.f32(update.speedZ);
    writer.f32(update.yaw);
    writer.f32(update.pitch);
    writer.u32(update.flags);
    return Message(MessageType::ObjectUpdate, std::move(payload));
}

ObjectUpdate decodeObjectUpdate(const Message& message) {
    expectType(message.type, MessageType::ObjectUpdate);
    PayloadReader reader(message);
    ObjectUpdate update;
    update.objectId = reader.u32();
    update.x = reader.f32();
    update.y = reader.f32();
    update.z = reader.f32();
    update.speedX = reader.f32();
    update.speedY = reader.f32();
    update.speedZ = reader.f32();
    update.yaw = reader.f32();
    update.pitch = reader.f32();
    update.flags = reader.u32();
    return update;
}

Message encodeGridItemSnapshot(const GridItemSnapshot& snapshot) {
    std::vector<std::uint8_t> payload;
    // 16 bytes cover the three coordinates and the count, then 8 per word, so 576 words reserve 16
    // + 4608 = 4624 bytes.
    payload.reserve(16 + 8 * snapshot.blocks.size());
    PayloadWriter writer(payload);
    writer.i32(snapshot.gridX);
    writer.i32(snapshot.gridY);
    writer.i32(snapshot.gridZ);
    // A count beyond 32 bits could not be framed anyway; encodeFrame refuses
    // the payload long before that.
    writer.u32(static_cast<std::uint32_t>(snapshot.blocks.size()));
    for (PackedBlock word : snapshot.blocks) {
        writer.u64(word);
    }
    return Message(MessageType::GridItemSnapshot, std::move(payload));
}

std::vector<std::uint8_t> encodeGridItemSnapshotFrame(std::int32_t gridX, std::int32_t gridY,
                                                      std::int32_t gridZ, const PackedBlock* words,
                                                      std::size_t count) {
    constexpr std::size_t fixedBytes = 16;
    // Dividing the limit instead of multiplying count keeps the check itself from overflowing
    // size_t; any count that passes gives 16 + 8 * count <= MaxPayloadSize.
    if (count > (MaxPayloadSize - fixedBytes) / sizeof(PackedBlock)) {
        throw ProtocolError("Payload is too large");
    }
    const std::size_t payloadBytes = fixedBytes + sizeof(PackedBlock) * count;
    std::vector<std::uint8_t> frame;
    frame.reserve(FrameHeaderSize + payloadBytes);
    Vennick::ByteWriter writer(frame);
    // The length prefix counts payload bytes only; with count 3 it is 16 + 24 = 40.
    writer.u32be(static_cast<std::uint32_t>(payloadBytes));
    writer.u16be(toCode(MessageType::GridItemSnapshot));
    writer.i32(gridX);
    writer.i32(gridY);
    writer.i32(gridZ);
    writer.u32(static_cast<std::uint32_t>(count));
    // Chosen at compile time; on big-endian hosts each word goes through u64 so the output bytes
    // match the little-endian path.
    if constexpr (std::endian::native == std::endian::little) {
        // The words are little-endian in memory already.
        writer.bytes(words, sizeof(PackedBlock) * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            writer.u64(words[i]);
        }
    }
    return frame;
}

GridItemSnapshot decodeGridItemSnapshot(const Message& message) {
    expectType(message.type, MessageType::GridItemSnapshot);
    PayloadReader reader(message);
    GridItemSnapshot snapshot;
    snapshot.gridX = reader.i32();
    snapshot.gridY = reader.i32();
    snapshot.gridZ = reader.i32();
    const std::uint32_t count = reader.u32();
    // An empty snapshot returns before the size check, with blocks left empty.
    if (count == 0) {
        return snapshot;
    }
    // Never reserve more than what actually arrived.
    if (!reader.holds(count, sizeof(std::uint64_t))) {
        throw SerializationError("Unexpected end of payload");
    }
    snapshot.blocks.reserve(count);
    // Each u64 read consumes 8 bytes, already known to be present.
    for (std::uint32_t i = 0; i < count; ++i) {
        snapshot.blocks.push_back(reader.u64());
    }
    return snapshot;
}

} // namespace Mossgrid::Net
