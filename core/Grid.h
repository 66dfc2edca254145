#pragma once

#include "core/GridConfig.h"
#include "core/GridItem.h"
#include "core/GridItemPos.h"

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
    GridItem* get(const GridItemPos& p);
    const GridItem* get(const GridItemPos& p) const;

    // The grid item at p, created empty when absent. p must lie inside the grid.
    GridItem& getOrCreate(const GridItemPos& p);

    // Deletes every grid item; the slots stay.
    void clear();

    std::size_t slotCount() const { return m_slots.size(); }
    // Number of grid items that exist.
    std::size_t itemCount() const;

private:
    GridConfig m_config;
    std::vector<std::unique_ptr<GridItem>> m_slots;
};

} // namespace Mossgrid
