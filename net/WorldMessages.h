#pragma once

// World and object messages: movement input (102), single block changes
// (103), moving objects (104) and whole grid items (106).

#include "core/BlockType.h"
#include "core/IntPos.h"
#include "net/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Mossgrid::Net {

// Bits of the player's movement input word (a uint32).
struct MovementFlags {
    static constexpr std::uint32_t Left = 0x01;
    static constexpr std::uint32_t Forward = 0x02;
    static constexpr std::uint32_t Right = 0x04;
    static constexpr std::uint32_t Backward = 0x08;
    static constexpr std::uint32_t Sprint = 0x10;
    static constexpr std::uint32_t Up = 0x20;
    static constexpr std::uint32_t Down = 0x40;
    static constexpr std::uint32_t Flying = 0x80;
    // Any of the four horizontal directions.
    static constexpr std::uint32_t Directions = Left | Forward | Right | Backward;
};

// Bits of ObjectUpdate::flags.
struct ObjectUpdateFlags {
    static constexpr std::uint32_t OnSurface = 0x01;
    static constexpr std::uint32_t Flying = 0x02;
    static constexpr std::uint32_t InWater = 0x04;
};

struct InputCommand {
    std::uint32_t playerId = 0;
    std::uint32_t movementFlags = 0;
    float yaw = 0.0f;
    float pitch = 0.0f;

    friend bool operator==(const InputCommand&, const InputCommand&) = default;
};

struct BlockUpdate {
    IntPos<_intPosType_blockPos> position;
    PackedBlock block = 0;
    bool replace = false;

    friend bool operator==(const BlockUpdate&, const BlockUpdate&) = default;
};

struct ObjectUpdate {
    std::uint32_t objectId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float speedX = 0.0f;
    float speedY = 0.0f;
    float speedZ = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint32_t flags = 0;

    friend bool operator==(const ObjectUpdate&, const ObjectUpdate&) = default;
};

struct GridItemSnapshot {
    std::int32_t gridX = 0;
    std::int32_t gridY = 0;
    std::int32_t gridZ = 0;
    std::vector<PackedBlock> blocks;

    friend bool operator==(const GridItemSnapshot&, const GridItemSnapshot&) = default;
};

Message encodeInputCommand(const InputCommand& input);
InputCommand decodeInputCommand(const Message& message);

Message encodeBlockUpdate(const BlockUpdate& update);
BlockUpdate decodeBlockUpdate(const Message& message);

Message encodeObjectUpdate(const ObjectUpdate& update);
ObjectUpdate decodeObjectUpdate(const Message& message);

// Checks no size: an oversized list is refused by encodeFrame.
Message encodeGridItemSnapshot(const GridItemSnapshot& snapshot);
// The whole frame of a grid-item snapshot, header included, written in one
// pass from the words where they are: the bytes of
// encodeFrame(encodeGridItemSnapshot(...)) without the two copies between.
// Throws ProtocolError "Payload is too large" as encodeFrame does.
std::vector<std::uint8_t> encodeGridItemSnapshotFrame(std::int32_t gridX, std::int32_t gridY,
                                                      std::int32_t gridZ, const PackedBlock* words,
                                                      std::size_t count);
GridItemSnapshot decodeGridItemSnapshot(const Message& message);

} // namespace Mossgrid::Net
