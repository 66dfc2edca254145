#pragma once

// Handshake, spawn and roster messages: Hello (1), HelloReply (2),
// WorldInfo (100), PlayerSpawn (101), Disconnect (105),
// InitialStateComplete (107), PlayerJoined (110), PlayerLeft (111).

#include "core/PlayerProfile.h"
#include "net/Protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Mossgrid::Net {

struct Hello {
    std::int32_t protocolVersion = 0;
    std::string clientName;
    PlayerProfile profile;

    friend bool operator==(const Hello&, const Hello&) = default;
};

struct HelloReply {
    std::int32_t protocolVersion = 0;
    std::string serverName;

    friend bool operator==(const HelloReply&, const HelloReply&) = default;
};

// The grid fields travel as gridWidth, gridHeight, itemSize, itemHeight.
struct WorldInfo {
    std::int32_t protocolVersion = 0;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::int32_t itemSize = 0;
    std::int32_t itemHeight = 0;
    std::int32_t yOffset = 0;
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t minZ = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t maxZ = 0;

    friend bool operator==(const WorldInfo&, const WorldInfo&) = default;
};

struct PlayerSpawn {
    std::uint32_t playerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;

    friend bool operator==(const PlayerSpawn&, const PlayerSpawn&) = default;
};

struct PlayerJoined {
    std::uint32_t playerId = 0;
    PlayerProfile profile;

    friend bool operator==(const PlayerJoined&, const PlayerJoined&) = default;
};

// uuid, name, seed, then the nine appearance codes as bytes (21 + k + m
// bytes). Values are carried as they are; the server sanitises on join.
void writePlayerProfile(std::vector<std::uint8_t>& out, const PlayerProfile& profile);
PlayerProfile readPlayerProfile(PayloadReader& reader);

Message encodeHello(const Hello& hello);
Hello decodeHello(const Message& message);

Message encodeHelloReply(const HelloReply& reply);
HelloReply decodeHelloReply(const Message& message);

Message encodeWorldInfo(const WorldInfo& info);
WorldInfo decodeWorldInfo(const Message& message);

Message encodePlayerSpawn(const PlayerSpawn& spawn);
PlayerSpawn decodePlayerSpawn(const Message& message);

Message encodeInitialStateComplete(std::uint32_t value);
std::uint32_t decodeInitialStateComplete(const Message& message);

Message encodePlayerJoined(const PlayerJoined& joined);
PlayerJoined decodePlayerJoined(const Message& message);

Message encodePlayerLeft(std::uint32_t playerId);
std::uint32_t decodePlayerLeft(const Message& message);

} // namespace Mossgrid::Net
