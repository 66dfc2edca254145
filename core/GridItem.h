#pragma once

#include "core/BlockType.h"

#include <cstdint>
#include <vector>

namespace Mossgrid {

// One grid item: the words of its cells (index z + itemSize * (x + itemSize * y))
// and the counters and flags that the world keeps for it.
struct GridItem {
    // Bit 0 of `flags`: every neighbour inside the grid exists and has no
    // non-opaque cell, so nothing of this grid item can be seen.
    static constexpr std::uint8_t hiddenFlag = 0x01;

    std::vector<PackedBlock> blocks;
    std::int32_t emptyCount = 0;     // words whose type byte is 0
    std::int32_t nonOpaqueCount = 0; // words whose type is not opaque
    std::uint8_t flags = 0;
    // The world's count of grid-item changes when this one last changed:
    // equal stamps mean equal words, so an encoding of them can be reused.
    std::uint64_t stamp = 0;

    // All `volume` words empty.
    explicit GridItem(std::int32_t volume)
        : blocks(static_cast<std::size_t>(volume), PackedBlock{0}), emptyCount(volume),
          nonOpaqueCount(volume) {}

    bool isHidden() const { return (flags & hiddenFlag) != 0; }
};

} // namespace Mossgrid
