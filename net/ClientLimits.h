#pragma once

// The most the client takes from a server, and the checks of a server's world
// against it. The connection applies them as the data arrives, and the game
// keeps to the same numbers afterwards.

#include "core/GridConfig.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Mossgrid::Net {

// The largest world: enough grid-item slots for a world far beyond the
// defaults, and no grid item larger than a message can carry.
inline constexpr std::int64_t maxServerGridSlots = std::int64_t{1} << 24;
inline constexpr std::int64_t maxServerItemVolume = std::int64_t{1} << 21;

// Bytes of grid items the client holds or has waiting, from the handshake
// on: each grid item counts once (heldGridItemBytes), whether it came in the
// initial state or later, and a server that sends more loses the connection.
// The larger of minServerGridItemBytes and a quarter of the memory the
// machine gives the process, so that a world several times the default can
// be explored where the machine holds it, and no server takes more than a
// known share of it.
std::size_t gridItemBudgetFor(std::uint64_t memoryBytes);
// About 2.5 times the default world's grid items that are not empty, so that
// such a world can be joined and explored whole at any view radius.
inline constexpr std::size_t minServerGridItemBytes = std::size_t{1} << 30;
// gridItemBudgetFor the machine's memory (Vennick::machineMemoryBytes), read
// on the first call and kept.
std::size_t serverGridItemBudget();

// What one grid item counts against the budget: its blocks and
// about what its record and the entries kept for it take besides.
std::size_t heldGridItemBytes(const GridItemSnapshot& snapshot);

// The reason a connection gives when a server passes `budget`.
std::string gridItemBudgetText(std::size_t budget);

// Other players the client keeps at once; more are not shown.
inline constexpr std::size_t maxRemotePlayers = 1024;

// The grid a server's world information describes; throws std::runtime_error
// naming the problem ("Server sent an invalid world: ...") when a size is 0
// or below, or the world is larger than the client takes.
GridConfig checkedServerGrid(const WorldInfo& info);

// Throws std::runtime_error naming the snapshot when it lies outside `grid`
// or holds another number of blocks than a grid item has.
void checkServerSnapshot(const GridConfig& grid, const GridItemSnapshot& snapshot);

} // namespace Mossgrid::Net
