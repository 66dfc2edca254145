#pragma once

// A player's stable identity (uuid, name) and look. The codes are small
// numbers with fixed names; the client keeps the names in its configuration,
// the wire and the renderer use the numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Mossgrid {

struct PlayerAppearance {
    std::uint32_t appearanceSeed = 1;
    std::uint8_t skinTone = 2;   // medium
    std::uint8_t hairStyle = 1;  // short
    std::uint8_t hairColor = 1;  // brown
    std::uint8_t shirtColor = 4; // blue
    std::uint8_t pantsColor = 8; // dark_gray
    std::uint8_t shoeColor = 9;  // brown
    std::uint8_t faceStyle = 0;  // default
    std::uint8_t accessory = 0;  // none
    std::uint8_t emblem = 0;     // none

    // Every code within its table; the seed is not checked.
    bool isValid() const;

    friend bool operator==(const PlayerAppearance&, const PlayerAppearance&) = default;
};

struct PlayerProfile {
    std::string uuid;
    std::string name = "Player";
    PlayerAppearance appearance;

    friend bool operator==(const PlayerProfile&, const PlayerProfile&) = default;
};

// Name to code, exact match. An unknown name throws std::invalid_argument
// "Unknown player profile <table>: <name>".
std::uint8_t parseSkinTone(std::string_view name);
std::uint8_t parseHairStyle(std::string_view name);
std::uint8_t parseHairColor(std::string_view name);
// Shirt, pants and shoes share one table.
std::uint8_t parseClothingColor(std::string_view name);
std::uint8_t parseFaceStyle(std::string_view name);
std::uint8_t parseAccessory(std::string_view name);
std::uint8_t parseEmblem(std::string_view name);

// Drops control bytes (below 32, and 127), keeps at most maxBytes of the rest,
// then trims spaces at both ends. Counts bytes, so UTF-8 may be cut.
std::string sanitizeProfileText(std::string_view text, std::size_t maxBytes);

// Makes any received profile usable for the player playerId: cleaned texts,
// fallbacks for empty ones, default appearance when any code is out of range.
PlayerProfile sanitizePlayerProfile(PlayerProfile profile, std::uint32_t playerId);

// Whether the profile brings a uuid of its own, one that is not empty once
// cleaned. A profile without one gets a fallback from sanitizePlayerProfile
// that anybody could guess, so it must not stand for stored state.
bool hasOwnUuid(const PlayerProfile& profile);

} // namespace Mossgrid
