/*
 * Checks what a server says about its world and grid items before the client takes them, and sizes
 * how many bytes of grid items the client holds. checkedServerGrid turns a WorldInfo into the
 * GridConfig that checkServerSnapshot then tests each snapshot against; every rejection is a
 * std::runtime_error starting "Server sent". The budget is computed once per process from machine
 * memory and is counted in heldGridItemBytes units.
 */
#include "net/ClientLimits.h"

#include "util/MachineMemory.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Mossgrid::Net {

namespace {

[[noreturn]] void invalidServerWorld(const std::string& reason) {
    throw std::runtime_error("Server sent an invalid world: " + reason);
}

} // namespace

// A quarter of memoryBytes, but never below minServerGridItemBytes: 16 GiB gives 4 GiB. The min
// keeps the quarter within size_t before the cast.
std::size_t gridItemBudgetFor(std::uint64_t memoryBytes) {
    const std::uint64_t quarter =
        std::min<std::uint64_t>(memoryBytes / 4, std::numeric_limits<std::size_t>::max());
    return std::max(minServerGridItemBytes, static_cast<std::size_t>(quarter));
}

std::size_t serverGridItemBudget() {
    // A function-local static, so machine memory is read once, on first use.
    static const std::size_t budget = gridItemBudgetFor(Vennick::machineMemoryBytes());
    return budget;
}

std::size_t heldGridItemBytes(const GridItemSnapshot& snapshot) {
    // The fixed 64 bytes are counted for every snapshot on top of its struct, so a snapshot with
    // no blocks still costs something.
    return sizeof(GridItemSnapshot) + 64 + snapshot.blocks.size() * sizeof(PackedBlock);
}

std::string gridItemBudgetText(std::size_t budget) {
    // Shifting by 20 truncates to whole MiB: a budget of 1.5 MiB reads "1 MiB".
    return "Server sent more than " + std::to_string(budget >> 20) +
           " MiB of grid items, more than the client holds";
}

GridConfig checkedServerGrid(const WorldInfo& info) {
    // Rejecting zero and negative sizes first leaves only positive factors for the products below.
    if (info.itemSize <= 0 || info.itemHeight <= 0 || info.gridWidth <= 0 || info.gridHeight <= 0) {
        std::ostringstream reason;
        reason << "grid item size " << info.itemSize << ", grid item height " << info.itemHeight
               << ", grid width " << info.gridWidth << ", grid height " << info.gridHeight;
        invalidServerWorld(reason.str());
    }
    // The grid spans gridWidth in two directions and gridHeight in the third.
    if (productExceeds(info.gridWidth, info.gridWidth, info.gridHeight, maxServerGridSlots)) {
        invalidServerWorld("a grid of " + std::to_string(info.gridWidth) + " x " +
                           std::to_string(info.gridHeight) + " x " + std::to_string(info.gridWidth) +
                           " grid items is larger than " + std::to_string(maxServerGridSlots) +
                           " grid items");
    }
    if (productExceeds(info.itemSize, info.itemSize, info.itemHeight, maxServerItemVolume)) {
        invalidServerWorld("grid items of " + std::to_string(info.itemSize) + " x " +
                           std::to_string(info.itemHeight) + " x " + std::to_string(info.itemSize) +
                           " blocks are larger than " + std::to_string(maxServerItemVolume) + " blocks");
    }
    try {
        return GridConfig(info.itemSize, info.itemHeight, info.gridWidth, info.gridHeight);
    } catch (const std::invalid_argument& e) {
        // GridConfig's own rejection is rethrown with the same "invalid world" prefix as the
        // checks above.
        invalidServerWorld(e.what());
    }
}

void checkServerSnapshot(const GridConfig& grid, const GridItemSnapshot& snapshot) {
    const GridItemPos pos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
    const auto volume = static_cast<std::size_t>(grid.itemVolume());
    std::ostringstream reason;
    // Position is tested before the block count, so an item outside the grid reports only its
    // position.
    if (!grid.contains(pos)) {
        reason << "Server sent grid item " << pos << " outside its grid of " << grid.gridWidth << " x "
               << grid.gridHeight << " x " << grid.gridWidth << " grid items";
    } else if (snapshot.blocks.size() != volume) {
        reason << "Server sent grid item " << pos << " with " << snapshot.blocks.size()
               << " blocks instead of " << volume;
    } else {
        return;
    }
    throw std::runtime_error(reason.str());
}

} // namespace Mossgrid::Net
