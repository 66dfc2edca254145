#pragma once

#include "core/GridConfig.h"
#include "core/GridItem.h"
#include "core/GridItemPos.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Mossgrid {

// Storage of the grid items: one slot per grid-item position, empty until a
// block is written into it. Owns its grid items.
class Grid {
public:
    // Throws std::invalid_argument for an invalid configuration.
    explicit Grid(const GridConfig& config);

    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    const GridConfig& config() const { return m_config; }

    // The grid item at p, or null when it is absent or p lies outside the grid.
    GridItem* get(const GridItemPos& p) {
        return m_config.contains(p) ? m_slots[m_config.slotIndex(p)].get() : nullptr;
    }
    const GridItem* get(const GridItemPos& p) const {
        return m_config.contains(p) ? m_slots[m_config.slotIndex(p)].get() : nullptr;
    }

    // The grid item at p, created empty when absent; std::out_of_range when p
    // lies outside the grid.
    GridItem& getOrCreate(const GridItemPos& p);

    // Deletes every grid item; the slots stay.
    void clear();

    std::size_t slotCount() const { return m_slots.size(); }
    // Number of grid items that exist.
    std::size_t itemCount() const;

    // One past the highest row of column (x, z) that holds a grid item, 0
    // when none does or (x, z) lies outside the grid. Grid items only go all
    // at once, so walks over a region can stop at the top of its columns
    // instead of testing every empty slot above the terrain.
    std::int32_t columnTop(std::int32_t x, std::int32_t z) const;

private:
    std::size_t columnIndex(std::int32_t x, std::int32_t z) const;

    GridConfig m_config;
    std::vector<std::unique_ptr<GridItem>> m_slots;
    std::vector<std::int32_t> m_columnTops; // index z + gridWidth * x
};

} // namespace Mossgrid
