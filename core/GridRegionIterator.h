#pragma once

#include "core/Grid.h"
#include "core/GridItemPos.h"

#include <cstdint>

namespace Mossgrid {

// Visits the grid-item slots of the square of radius r (in grid items)
// around a centre, clamped to the grid, at every height: z fastest, then x,
// then y from the bottom row up. The centre's y plays no part.
//
//   for (GridRegionIterator it(grid, centre, r); !it.atEnd(); it.next()) {
//       if (const GridItem* item = it.current()) { ... it.position() ... }
//   }
class GridRegionIterator {
public:
    GridRegionIterator(const Grid& grid, const GridItemPos& centre, std::int32_t radius);

    // The grid item of the current slot, null when absent or at the end.
    const GridItem* current() const;
    const GridItemPos& position() const { return m_pos; }
    bool atEnd() const { return m_end; }

    void next();
    // Back to the first slot.
    void restart();

    const GridItemPos& centre() const { return m_centre; }
    std::int32_t radius() const { return m_radius; }
    std::int32_t minX() const { return m_minX; }
    std::int32_t maxX() const { return m_maxX; }
    std::int32_t minZ() const { return m_minZ; }
    std::int32_t maxZ() const { return m_maxZ; }

private:
    const Grid* m_grid;
    std::int32_t m_radius;
    GridItemPos m_centre;
    std::int32_t m_minX, m_maxX, m_minZ, m_maxZ;
    GridItemPos m_pos;
    bool m_end = false;
};

} // namespace Mossgrid
