#include "core/Grid.h"

namespace Mossgrid {

namespace {

const GridConfig& checked(const GridConfig& c) {
    c.validate();
    return c;
}

} // namespace

Grid::Grid(const GridConfig& config) : m_config(checked(config)), m_slots(config.slotCount()) {}

GridItem* Grid::get(const GridItemPos& p) {
    return m_config.contains(p) ? m_slots[m_config.slotIndex(p)].get() : nullptr;
}

const GridItem* Grid::get(const GridItemPos& p) const {
    return m_config.contains(p) ? m_slots[m_config.slotIndex(p)].get() : nullptr;
}

GridItem& Grid::getOrCreate(const GridItemPos& p) {
    auto& slot = m_slots.at(m_config.slotIndex(p));
    if (!slot) {
        slot = std::make_unique<GridItem>(m_config.itemVolume());
    }
    return *slot;
}

void Grid::clear() {
    for (auto& slot : m_slots) {
        slot.reset();
    }
}

std::size_t Grid::itemCount() const {
    std::size_t n = 0;
    for (const auto& slot : m_slots) {
        n += slot ? 1 : 0;
    }
    return n;
}

} // namespace Mossgrid
