#pragma once

// The world-data directory: "header.dat", one file per grid item below
// "grid" and one file per persistent object below "objects". Every file is a
// bare sequence of little-endian fields. Shared by the loader and the saver.

#include "core/BlockType.h"
#include "core/GridConfig.h"
#include "core/GridItemPos.h"
#include "core/IntPos.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Mossgrid {

// The header.dat record: the grid configuration, then the world's lowest row.
struct WorldHeader {
    static constexpr std::size_t fileSize = 20;

    // Upper bounds beyond which a stored header is taken as damaged: worlds
    // this large could not be held in memory anyway, and block coordinates
    // stay exact in single precision.
    static constexpr std::int64_t maxGridItems = std::int64_t{1} << 24;
    static constexpr std::int64_t maxItemVolume = std::int64_t{1} << 20;
    static constexpr std::int64_t maxCoordinate = std::int64_t{1} << 24;

    GridConfig gridConfig;
    std::int32_t yOffset = 0;

    // The 20 bytes of header.dat.
    std::string encode() const;
    // Reads the first 20 bytes of `bytes` and checks them; throws
    // std::runtime_error naming the reason when they cannot make a world.
    static WorldHeader decode(std::string_view bytes);
    // Throws std::runtime_error when the values cannot make a world: sizes
    // zero, negative or beyond the caps, or an offset that is not a multiple
    // of the item height.
    void check() const;
};

// One 20-byte block record of a grid file: the packed word, then x, y, z.
namespace BlockRecord {

inline constexpr std::size_t size = 20;

// Bits of a packed word that carry fields; the rest is reserved and zero.
inline constexpr PackedBlock fieldMask = 0x0000FFFF0FFFFFFFull;

// Writes the record into out[0..19].
inline void encode(char* out, PackedBlock word, std::int32_t x, std::int32_t y, std::int32_t z) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    const std::uint32_t c[3] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                static_cast<std::uint32_t>(z)};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 4; ++i) {
            out[8 + 4 * k + i] = static_cast<char>(static_cast<std::uint8_t>(c[k] >> (8 * i)));
        }
    }
}

struct Decoded {
    PackedBlock word;
    BlockPos position;
};

// Reads the record from in[0..19].
inline Decoded decode(const char* in) {
    auto byte = [in](int i) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[i])); };
    PackedBlock word = 0;
    for (int i = 0; i < 8; ++i) {
        word |= byte(i) << (8 * i);
    }
    std::int32_t c[3];
    for (int k = 0; k < 3; ++k) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(byte(8 + 4 * k + i)) << (8 * i);
        }
        c[k] = static_cast<std::int32_t>(v);
    }
    return {word, BlockPos(c[0], c[1], c[2])};
}

} // namespace BlockRecord

// The world-data directory path and the names of the files in it. Paths are
// joined as text with "/", the directory exactly as configured.
class WorldStoreBase {
public:
    explicit WorldStoreBase(std::string worldDir) : worldDir(std::move(worldDir)) {}

    // <dir>/objects/<id>.dat
    std::string objectFilePath(std::uint32_t id) const;
    // <dir>/grid/<x>_<y>_<z>.dat
    std::string gridFilePath(const GridItemPos& pos) const;
    // <dir>/header.dat
    std::string headerFilePath() const { return worldDir + "/header.dat"; }
    // <dir>/grid
    std::string gridDirPath() const { return worldDir + "/grid"; }
    // <dir>/objects
    std::string objectsDirPath() const { return worldDir + "/objects"; }
    // <dir>/tmp: where files are written before they replace their targets,
    // kept apart from the directories the loader reads.
    std::string tempDirPath() const { return worldDir + "/tmp"; }

    std::string worldDir;
};

} // namespace Mossgrid
