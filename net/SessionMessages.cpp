/*
 * Encodes and decodes the session messages: the Hello handshake and its reply, world information,
 * spawn, the end of the initial state, and players joining and leaving. A player profile is
 * written and read by one pair of helpers that both Hello and PlayerJoined embed, so a profile
 * field changes in one place for both messages. Each decoder checks the type, then reads fields in
 * exactly the order its encoder writes them; none of them judges the values it reads.
 */
#include "net/SessionMessages.h"

namespace Mossgrid::Net {

// Appends to `out` after whatever it already holds, so a caller can write its own fields first.
// The profile is two length-prefixed strings, then a u32 seed and nine single bytes, 13 bytes
// after the strings.
void writePlayerProfile(std::vector<std::uint8_t>& out, const PlayerProfile& profile) {
    PayloadWriter writer(out);
    writer.string(profile.uuid);
    writer.string(profile.name);
    const PlayerAppearance& look = profile.appearance;
    writer.u32(look.appearanceSeed);
    writer.u8(look.skinTone);
    writer.u8(look.hairStyle);
    writer.u8(look.hairColor);
    writer.u8(look.shirtColor);
    writer.u8(look.pantsColor);
    writer.u8(look.shoeColor);
    writer.u8(look.faceStyle);
    writer.u8(look.accessory);
    writer.u8(look.emblem);
}

PlayerProfile readPlayerProfile(PayloadReader& reader) {
    PlayerProfile profile;
    profile.uuid = readString(reader);
    profile.name = readString(reader);
    PlayerAppearance& look = profile.appearance;
    look.appearanceSeed = reader.u32();
    // Each appearance byte is taken as sent, anywhere from 0 to 255.
    look.skinTone = reader.u8();
    look.hairStyle = reader.u8();
    look.hairColor = reader.u8();
    look.shirtColor = reader.u8();
    look.pantsColor = reader.u8();
    look.shoeColor = reader.u8();
    look.faceStyle = reader.u8();
    look.accessory = reader.u8();
    look.emblem = reader.u8();
    return profile;
}

Message encodeHello(const Hello& hello) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    writer.i32(hello.protocolVersion);
    writer.string(hello.clientName);
    writePlayerProfile(payload, hello.profile);
    return Message(MessageType::Hello, std::move(payload));
}

Hello decodeHello(const Message& message) {
    expectType(message.type, MessageType::Hello);
    PayloadReader reader(message);
    Hello hello;
    // The version comes back as sent; nothing in this decoder compares it with ProtocolVersion.
    hello.protocolVersion = reader.i32();
    hello.clientName = readString(reader);
    hello.profile = readPlayerProfile(reader);
    return hello;
}

Message encodeHelloReply(const HelloReply& reply) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    writer.i32(reply.protocolVersion);
    writer.string(reply.serverName);
    return Message(MessageType::HelloReply, std::move(payload));
}

HelloReply decodeHelloReply(const Message& message) {
    expectType(message.type, MessageType::HelloReply);
    PayloadReader reader(message);
    HelloReply reply;
    reply.protocolVersion = reader.i32();
    reply.serverName = readString(reader);
    return reply;
}

Message encodeWorldInfo(const WorldInfo& info) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Twelve i32 fields make a fixed 48-byte payload. Nothing here range-checks them;
    // checkedServerGrid is the function declared to refuse a zero or negative size or an oversized
    // world.
    writer.i32(info.protocolVersion);
    writer.i32(info.gridWidth);
    writer.i32(info.gridHeight);
    writer.i32(info.itemSize);
    writer.i32(info.itemHeight);
    writer.i32(info.yOffset);
    writer.i32(info.minX);
    writer.i32(info.minY);
    writer.i32(info.minZ);
    writer.i32(info.maxX);
    writer.i32(info.maxY);
    writer.i32(info.maxZ);
    return Message(MessageType::WorldInfo, std::move(payload));
}

WorldInfo decodeWorldInfo(const Message& message) {
    expectType(message.type, MessageType::WorldInfo);
    PayloadReader reader(message);
    WorldInfo info;
    info.protocolVersion = reader.i32();
    info.gridWidth = reader.i32();
    info.gridHeight = reader.i32();
    info.itemSize = reader.i32();
    info.itemHeight = reader.i32();
    info.yOffset = reader.i32();
    info.minX = reader.i32();
    info.minY = reader.i32();
    info.minZ = reader.i32();
    info.maxX = reader.i32();
    info.maxY = reader.i32();
    info.maxZ = reader.i32();
    return info;
}

Message encodePlayerSpawn(const PlayerSpawn& spawn) {
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    // Fixed 28-byte payload: a u32 id, then six f32 fields, position before size.
    writer.u32(spawn.playerId);
    writer.f32(spawn.x);
    writer.f32(spawn.y);
    writer.f32(spawn.z);
    writer.f32(spawn.sizeX);
    writer.f32(spawn.sizeY);
    writer.f32(spawn.sizeZ);
    return Message(MessageType::PlayerSpawn, std::move(payload));
}

PlayerSpawn decodePlayerSpawn(const Message& message) {
    expectType(message.type, MessageType::PlayerSpawn);
    PayloadReader reader(message);
    PlayerSpawn spawn;
    spawn.playerId = reader.u32();
    spawn.x = reader.f32();
    spawn.y = reader.f32();
    spawn.z = reader.f32();
    spawn.sizeX = reader.f32();
    spawn.sizeY = reader.f32();
    spawn.sizeZ = reader.f32();
    return spawn;
}

Message encodeInitialStateComplete(std::uint32_t value) {
    std::vector<std::uint8_t> payload;
    // A temporary writer is enough: it appends to payload at once, and only payload outlives the
    // statement.
    PayloadWriter(payload).u32(value);
    return Message(MessageType::InitialStateComplete, std::move(payload));
}

std::uint32_t decodeInitialStateComplete(const Message& message) {
    expectType(message.type, MessageType::InitialStateComplete);
    PayloadReader reader(message);
    return reader.u32();
}

Message encodePlayerJoined(const PlayerJoined& joined) {
    std::vector<std::uint8_t> payload;
    // The id is written by one writer and the profile by a second one over the same vector. The
    // profile therefore lands right after the 4-byte id, which is where decodePlayerJoined reads
    // it.
    PayloadWriter(payload).u32(joined.playerId);
    writePlayerProfile(payload, joined.profile);
    return Message(MessageType::PlayerJoined, std::move(payload));
}

PlayerJoined decodePlayerJoined(const Message& message) {
    expectType(message.type, MessageType::PlayerJoined);
    PayloadReader reader(message);
    PlayerJoined joined;
    joined.playerId = reader.u32();
    joined.profile = readPlayerProfile(reader);
    return joined;
}

// A PlayerLeft is the u32 player id alone, a 4-byte payload.
Message encodePlayerLeft(std::uint32_t playerId) {
    std::vector<std::uint8_t> payload;
    PayloadWriter(payload).u32(playerId);
    return Message(MessageType::PlayerLeft, std::move(payload));
}

std::uint32_t decodePlayerLeft(const Message& message) {
    expectType(message.type, MessageType::PlayerLeft);
    PayloadReader reader(message);
    return reader.u32();
}

} // namespace Mossgrid::Net
