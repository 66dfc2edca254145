#pragma once

#include "core/BlockType.h"
#include "core/IntPos.h"

#include <cstdint>
#include <ostream>

namespace Mossgrid {

// The 4-bit visual variant of a block at a position (a 64-bit mix of the
// coordinates, low four bits).
std::uint8_t blockVariant(const BlockPos& position);

// A block as a value: its packed word and its position.
struct BlockData {
    PackedBlock word = 0;
    BlockPos position;

    // The all-zero empty block at (0, 0, 0).
    BlockData() = default;

    // A block of type t at `position` with the type's default quantity and
    // moisture (built-in types only) and, unless empty or water, the variant
    // of the position.
    BlockData(const BlockPos& position, BlockType t);

    // A block of type t at (0, 0, 0) with its defaults and variant 0.
    explicit BlockData(BlockType t);

    // The stored word as it is, at `position` (reads from grids and files).
    static BlockData fromWord(PackedBlock word, const BlockPos& position) {
        BlockData b;
        b.word = word;
        b.position = position;
        return b;
    }

    BlockType type() const { return Packed::type(word); }
    std::uint8_t typeId() const { return Packed::typeId(word); }
    std::uint8_t quantity() const { return Packed::quantity(word); }
    std::uint8_t moisture() const { return Packed::moisture(word); }
    std::uint8_t variant() const { return Packed::variant(word); }
    std::uint8_t absorptionAccumulator() const { return Packed::absorptionAccumulator(word); }
    std::uint8_t plantStress() const { return Packed::plantStress(word); }
    bool isEmpty() const { return Packed::isEmpty(word); }

    void setType(BlockType t) { word = Packed::withType(word, t); }
    void setQuantity(std::uint8_t v) { word = Packed::withQuantity(word, v); }
    void setMoisture(std::uint8_t v) { word = Packed::withMoisture(word, v); }
    void setVariant(std::uint8_t v) { word = Packed::withVariant(word, v); }
    void setAbsorptionAccumulator(std::uint8_t v) { word = Packed::withAbsorptionAccumulator(word, v); }
    void setPlantStress(std::uint8_t v) { word = Packed::withPlantStress(word, v); }

    friend bool operator==(const BlockData&, const BlockData&) = default;
};

// The `solid` flag of the type in the process-wide catalog; throws
// WorldClassNotFoundException for an unregistered type.
bool isSolidType(BlockType t);

// Block([x, y, z] type=.. quantity=.. moisture=.. variant=.. absorptionAccumulator=.. plantStress=..)
std::ostream& operator<<(std::ostream& os, const BlockData& b);

} // namespace Mossgrid
