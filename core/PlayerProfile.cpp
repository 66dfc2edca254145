/*
 * Turns appearance names into small codes, checks stored codes and cleans profile texts received
 * for a player. Each name's code is its position in one of the fixed tables below: parseCode
 * searches a table and throws on an unknown name, while isValid only compares each code against
 * its table's length. sanitizeProfileText drops control bytes, caps the length and trims spaces.
 * sanitizePlayerProfile applies it to uuid and name, fills empty results from the player id and
 * resets an out-of-range appearance. hasOwnUuid repeats the uuid cleaning so callers can tell a
 * real uuid from a fallback.
 */
#include "core/PlayerProfile.h"

#include <array>
#include <stdexcept>

namespace Mossgrid {

namespace {

// A code is the index of its name here, so reordering or inserting names changes what stored and
// sent codes mean; PlayerAppearance's default skin tone 2 is "medium" only by this order.
constexpr std::array<std::string_view, 5> skinTones{"light", "fair", "medium", "tan", "dark"};
constexpr std::array<std::string_view, 4> hairStyles{"none", "short", "tall", "mohawk"};
constexpr std::array<std::string_view, 5> hairColors{"black", "brown", "blond", "red", "blue"};
// Shirt, pants and shoes all index this one table, so codes 0 to 9 are valid for each of them.
constexpr std::array<std::string_view, 10> clothingColors{"red",    "orange", "yellow", "green",     "blue",
                                                          "purple", "white",  "gray",   "dark_gray", "brown"};
constexpr std::array<std::string_view, 4> faceStyles{"default", "wide_eyes", "visor", "beard"};
constexpr std::array<std::string_view, 4> accessories{"none", "hat", "backpack", "shoulder_pads"};
constexpr std::array<std::string_view, 4> emblems{"none", "square", "stripe", "cross"};

// Returns the first matching index, e.g. "tall" in hairStyles gives 2; the uint8_t cast holds
// because every table has far fewer than 256 entries.
template <std::size_t N>
std::uint8_t parseCode(const std::array<std::string_view, N>& table, std::string_view label,
                       std::string_view name) {
    for (std::size_t code = 0; code < N; ++code) {
        if (table[code] == name) {
            return static_cast<std::uint8_t>(code);
        }
    }
    throw std::invalid_argument("Unknown player profile " + std::string(label) + ": " + std::string(name));
}

// Only the table's size N is used: with four hair styles, code 3 passes and code 4 fails.
template <std::size_t N> bool inTable(std::uint8_t code, const std::array<std::string_view, N>&) {
    return code < N;
}

constexpr std::size_t maxUuidBytes = 64;
constexpr std::size_t maxNameBytes = 24;

} // namespace

bool PlayerAppearance::isValid() const {
    return inTable(skinTone, skinTones) && inTable(hairStyle, hairStyles) && inTable(hairColor, hairColors) &&
           inTable(shirtColor, clothingColors) && inTable(pantsColor, clothingColors) &&
           inTable(shoeColor, clothingColors) && inTable(faceStyle, faceStyles) &&
           inTable(accessory, accessories) && inTable(emblem, emblems);
}

std::uint8_t parseSkinTone(std::string_view name) {
    return parseCode(skinTones, "skin tone", name);
}
std::uint8_t parseHairStyle(std::string_view name) {
    return parseCode(hairStyles, "hair style", name);
}
std::uint8_t parseHairColor(std::string_view name) {
    return parseCode(hairColors, "hair color", name);
}
std::uint8_t parseClothingColor(std::string_view name) {
    return parseCode(clothingColors, "clothing color", name);
}
std::uint8_t parseFaceStyle(std::string_view name) {
    return parseCode(faceStyles, "face style", name);
}
std::uint8_t parseAccessory(std::string_view name) {
    return parseCode(accessories, "accessory", name);
}
std::uint8_t parseEmblem(std::string_view name) {
    return parseCode(emblems, "emblem", name);
}

std::string sanitizeProfileText(std::string_view text, std::size_t maxBytes) {
    std::string kept;
    // Control bytes are dropped before the limit counts, so they never use it up.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            continue;
        }
        // The limit is checked after filtering, so with maxBytes 3 the text "a\nbcd" keeps "abc".
        if (kept.size() >= maxBytes) {
            break;
        }
        kept.push_back(c);
    }
    const auto first = kept.find_first_not_of(' ');
    // Empty or all-space input comes back empty, which sanitizePlayerProfile and hasOwnUuid treat
    // as missing.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = kept.find_last_not_of(' ');
    return kept.substr(first, last - first + 1);
}

PlayerProfile sanitizePlayerProfile(PlayerProfile profile, std::uint32_t playerId) {
    profile.uuid = sanitizeProfileText(profile.uuid, maxUuidBytes);
    profile.name = sanitizeProfileText(profile.name, maxNameBytes);
    // Fallbacks come after cleaning, so a name of only spaces or control bytes becomes "Player 7"
    // for player 7.
    if (profile.uuid.empty()) {
        profile.uuid = "session-" + std::to_string(playerId);
    }
    if (profile.name.empty()) {
        profile.name = "Player " + std::to_string(playerId);
    }
    // A single bad code replaces the whole appearance, seed included, with the defaults.
    if (!profile.appearance.isValid()) {
        profile.appearance = PlayerAppearance{};
    }
    return profile;
}

bool hasOwnUuid(const PlayerProfile& profile) {
    // Uses the same limit as sanitizePlayerProfile, so both agree on whether a uuid survives
    // cleaning.
    return !sanitizeProfileText(profile.uuid, maxUuidBytes).empty();
}

} // namespace Mossgrid
