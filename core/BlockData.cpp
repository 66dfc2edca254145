/*
 * Builds and prints blocks. withDefaults starts from a word that holds only the type and fills
 * quantity and moisture from the catalog entry when the id is built in. The positional constructor
 * then adds a variant derived from the coordinates, so the same position always gets the same
 * variant. Printing widens every byte field to a number.
 */
#include "core/BlockData.h"

#include "core/WorldCatalog.h"

namespace Mossgrid {

namespace {

PackedBlock withDefaults(BlockType t) {
    PackedBlock w = Packed::withType(0, t);
    // Ids at or above builtInBlockTypeCount, as found in foreign or corrupt words, skip the
    // catalog lookup and keep quantity and moisture at zero.
    if (toInt(t) < builtInBlockTypeCount) {
        const WorldClass& c = WorldCatalog::instance().get(t);
        w = Packed::withQuantity(w, c.defaultQuantity);
        w = Packed::withMoisture(w, c.defaultMoisture);
    }
    return w;
}

} // namespace

std::uint8_t blockVariant(const BlockPos& p) {
    // Coordinates are sign-extended, then all arithmetic wraps modulo 2^64.
    const auto sx = static_cast<std::uint64_t>(static_cast<std::int64_t>(p.x));
    const auto sy = static_cast<std::uint64_t>(static_cast<std::int64_t>(p.y));
    const auto sz = static_cast<std::uint64_t>(static_cast<std::int64_t>(p.z));
    std::uint64_t h =
        (sx * 0x9E3779B185EBCA87ull) ^ (sy * 0xC2B2AE3D27D4EB4Full) ^ (sz * 0x165667B19E3779F9ull);
    // Folding the high half down before and after the multiply lets high coordinate bits reach the
    // four low bits that are kept.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    // Masking to 0..15 matches what withVariant stores, so the value survives packing unchanged.
    return static_cast<std::uint8_t>(h & 15u);
}

BlockData::BlockData(const BlockPos& pos, BlockType t) : word(withDefaults(t)), position(pos) {
    // Empty and Water keep variant 0 whatever their position.
    if (t != BlockType::Empty && t != BlockType::Water) {
        word = Packed::withVariant(word, blockVariant(pos));
    }
}

// The position stays (0, 0, 0) and no variant is applied.
BlockData::BlockData(BlockType t) : word(withDefaults(t)) {}

bool isSolidType(BlockType t) {
    return WorldCatalog::instance().get(t).solid;
}

std::ostream& operator<<(std::ostream& os, const BlockData& b) {
    // Byte fields are widened so that they print as numbers.
    return os << "Block(" << b.position << " type=" << unsigned{b.typeId()}
              << " quantity=" << unsigned{b.quantity()} << " moisture=" << unsigned{b.moisture()}
              << " variant=" << unsigned{b.variant()}
              << " absorptionAccumulator=" << unsigned{b.absorptionAccumulator()}
              << " plantStress=" << unsigned{b.plantStress()} << ')';
}

} // namespace Mossgrid
