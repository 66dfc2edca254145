#pragma once

#include "core/GridItem.h"
#include "server/host/WorldHost.h"
#include "server/network/SharedFrame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Mossgrid::Server {

// The snapshot frames of grid items, shared like object and block updates:
// a grid item's frame is encoded once per change of its contents, however
// many sessions send it. Lives on the event loop's thread; the sessions and
// the network server share it.
class GridItemFrames {
public:
    // A frame not asked for in this many ticks is dropped.
    static constexpr std::uint64_t KeepTicks = 20;
    // Beyond this many bytes the frames asked for longest ago go first.
    static constexpr std::size_t MaxBytes = std::size_t{64} << 20;

    // The frame of the grid item as it is now. Called with the world mutex
    // held (from a world host visitor), so that its stamp and words agree.
    // Throws Net::ProtocolError "Payload is too large" for a grid item too
    // large to be sent.
    SharedFrame frameOf(const GridItemTriple& position, const GridItem& item);

    // At the end of every tick: drops the frames not asked for lately, then
    // the oldest while more than MaxBytes are held.
    void endTick();

    std::size_t entryCount() const { return entries.size(); }
    std::size_t byteCount() const { return bytes; }

private:
    struct Entry {
        std::uint64_t stamp = 0;
        SharedFrame frame;
        std::uint64_t lastUsedTick = 0;
    };
    struct PositionHash {
        std::size_t operator()(const GridItemTriple& p) const noexcept {
            return std::hash<GridItemPos>{}(GridItemPos(p.x, p.y, p.z));
        }
    };

    std::unordered_map<GridItemTriple, Entry, PositionHash> entries;
    std::uint64_t tick = 0;
    std::size_t bytes = 0;
};

} // namespace Mossgrid::Server
