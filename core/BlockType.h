#pragma once

#include <cstdint>
#include <ostream>

namespace Mossgrid {

// Block type id. Ids beyond the built-in ones can occur in foreign or
// corrupted words; they are carried through as plain numbers.
enum class BlockType : std::uint8_t {
    Empty = 0,
    Rock = 1,
    Grass = 2,
    Water = 3,
    Soil = 4,
    Crop = 5,
};

// Number of built-in types; ids below it take their defaults from the catalog.
inline constexpr int builtInBlockTypeCount = 6;

constexpr int toInt(BlockType t) {
    return static_cast<int>(t);
}

// A type prints as its decimal id, never as a character.
inline std::ostream& operator<<(std::ostream& os, BlockType t) {
    return os << toInt(t);
}

// One block as a 64-bit word. Bits from the least significant:
//   0-7 type, 8-15 quantity, 16-23 moisture, 24-27 variant, 28-31 zero,
//   32-39 absorption accumulator, 40-47 plant stress, 48-63 zero.
// Grid items, grid files and messages all carry exactly this layout.
using PackedBlock = std::uint64_t;

// Field access on a packed word.
namespace Packed {

inline constexpr int typeShift = 0;
inline constexpr int quantityShift = 8;
inline constexpr int moistureShift = 16;
inline constexpr int variantShift = 24;
inline constexpr int absorptionAccumulatorShift = 32;
inline constexpr int plantStressShift = 40;

constexpr std::uint8_t byteAt(PackedBlock w, int shift) {
    return static_cast<std::uint8_t>(w >> shift);
}
constexpr PackedBlock withByte(PackedBlock w, int shift, std::uint8_t v) {
    return (w & ~(PackedBlock{0xFF} << shift)) | (PackedBlock{v} << shift);
}

constexpr BlockType type(PackedBlock w) {
    return static_cast<BlockType>(byteAt(w, typeShift));
}
constexpr std::uint8_t typeId(PackedBlock w) {
    return byteAt(w, typeShift);
}
constexpr std::uint8_t quantity(PackedBlock w) {
    return byteAt(w, quantityShift);
}
constexpr std::uint8_t moisture(PackedBlock w) {
    return byteAt(w, moistureShift);
}
constexpr std::uint8_t variant(PackedBlock w) {
    return byteAt(w, variantShift) & 0x0F;
}
constexpr std::uint8_t absorptionAccumulator(PackedBlock w) {
    return byteAt(w, absorptionAccumulatorShift);
}
constexpr std::uint8_t plantStress(PackedBlock w) {
    return byteAt(w, plantStressShift);
}
constexpr bool isEmpty(PackedBlock w) {
    return typeId(w) == 0;
}

constexpr PackedBlock withType(PackedBlock w, BlockType t) {
    return withByte(w, typeShift, static_cast<std::uint8_t>(t));
}
constexpr PackedBlock withQuantity(PackedBlock w, std::uint8_t v) {
    return withByte(w, quantityShift, v);
}
constexpr PackedBlock withMoisture(PackedBlock w, std::uint8_t v) {
    return withByte(w, moistureShift, v);
}
// Only the low four bits are kept; bits 28-31 stay zero.
constexpr PackedBlock withVariant(PackedBlock w, std::uint8_t v) {
    return withByte(w, variantShift, static_cast<std::uint8_t>(v & 0x0F));
}
constexpr PackedBlock withAbsorptionAccumulator(PackedBlock w, std::uint8_t v) {
    return withByte(w, absorptionAccumulatorShift, v);
}
constexpr PackedBlock withPlantStress(PackedBlock w, std::uint8_t v) {
    return withByte(w, plantStressShift, v);
}

constexpr PackedBlock make(BlockType t, std::uint8_t quantity = 0, std::uint8_t moisture = 0,
                           std::uint8_t variant = 0, std::uint8_t absorptionAccumulator = 0,
                           std::uint8_t plantStress = 0) {
    PackedBlock w = withType(0, t);
    w = withQuantity(w, quantity);
    w = withMoisture(w, moisture);
    w = withVariant(w, variant);
    w = withAbsorptionAccumulator(w, absorptionAccumulator);
    return withPlantStress(w, plantStress);
}

} // namespace Packed

} // namespace Mossgrid
