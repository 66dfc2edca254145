/*
 * Keeps one optional grid item per slot, plus, for each (x, z) column, one past the highest row
 * where an item was created. getOrCreate is the only place that creates items and raises column
 * tops. clear drops every item and zeroes all tops together, so a top never falls otherwise.
 */
#include "core/Grid.h"

#include <algorithm>
#include <stdexcept>

namespace Mossgrid {

namespace {

// m_config is declared first, so validation runs before the slot and column vectors are sized from
// the same configuration.
const GridConfig& checked(const GridConfig& c) {
    c.validate();
    return c;
}

} // namespace

std::size_t Grid::columnIndex(std::int32_t x, std::int32_t z) const {
    // Example with gridWidth 4: column x=2, z=1 gives 1 + 4*2 = 9.
    return static_cast<std::size_t>(z) +
           static_cast<std::size_t>(m_config.gridWidth) * static_cast<std::size_t>(x);
}

Grid::Grid(const GridConfig& config)
    : m_config(checked(config)), m_slots(config.slotCount()),
      m_columnTops(static_cast<std::size_t>(config.gridWidth) * static_cast<std::size_t>(config.gridWidth),
                   0) {}

GridItem& Grid::getOrCreate(const GridItemPos& p) {
    if (!m_config.contains(p)) {
        throw std::out_of_range("Grid item position lies outside the grid");
    }
    auto& slot = m_slots[m_config.slotIndex(p)];
    if (!slot) {
        slot = std::make_unique<GridItem>(m_config.itemVolume());
        std::int32_t& top = m_columnTops[columnIndex(p.x, p.z)];
        // The top only rises: creating row 3 under a top of 5 leaves 5, while creating row 5 makes
        // it 6.
        if (p.y >= top) {
            top = p.y + 1;
        }
    }
    return *slot;
}

void Grid::clear() {
    for (auto& slot : m_slots) {
        slot.reset();
    }
    std::fill(m_columnTops.begin(), m_columnTops.end(), 0);
}

std::int32_t Grid::columnTop(std::int32_t x, std::int32_t z) const {
    // A column outside the grid reports 0 instead of indexing past m_columnTops.
    if (x < 0 || x >= m_config.gridWidth || z < 0 || z >= m_config.gridWidth) {
        return 0;
    }
    return m_columnTops[columnIndex(x, z)];
}

std::size_t Grid::itemCount() const {
    std::size_t n = 0;
    for (const auto& slot : m_slots) {
        // The count scans every slot, so its cost grows with slotCount, not with the number of
        // items.
        n += slot ? 1 : 0;
    }
    return n;
}

} // namespace Mossgrid
