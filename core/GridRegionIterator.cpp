/*
 * Works out the clamped x and z bounds of a square region once, at construction, and then steps a
 * position through it like an odometer. z advances fastest and wraps to its minimum, carrying into
 * x, which carries into y, and the end of the top row ends the walk. restart only reuses the
 * stored bounds, so it must run after they are set, as the constructor does.
 */
#include "core/GridRegionIterator.h"

#include <algorithm>

namespace Mossgrid {

namespace {

// Widened to 64 bits so that c - r cannot overflow; c = 2, r = 5 gives 0.
std::int32_t clampedLow(std::int32_t c, std::int32_t r) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{c} - r));
}

// With size 16, c = 14 and r = 5 give 15, the last column.
std::int32_t clampedHigh(std::int32_t c, std::int32_t r, std::int32_t size) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{size} - 1, std::int64_t{c} + r));
}

} // namespace

GridRegionIterator::GridRegionIterator(const Grid& grid, const GridItemPos& centre, std::int32_t radius)
    : m_grid(&grid), m_radius(radius), m_centre(centre) {
    const GridConfig& c = grid.config();
    m_minX = clampedLow(centre.x, radius);
    m_maxX = clampedHigh(centre.x, radius, c.gridWidth);
    m_minZ = clampedLow(centre.z, radius);
    m_maxZ = clampedHigh(centre.z, radius, c.gridWidth);
    restart();
}

void GridRegionIterator::restart() {
    m_pos = GridItemPos(m_minX, 0, m_minZ);
    // A centre further than the radius beyond an edge leaves nothing to visit.
    m_end = m_minX > m_maxX || m_minZ > m_maxZ || m_grid->config().gridHeight <= 0;
}

const GridItem* GridRegionIterator::current() const {
    return m_end ? nullptr : m_grid->get(m_pos);
}

void GridRegionIterator::next() {
    if (m_end) {
        return;
    }
    if (m_pos.z < m_maxZ) {
        ++m_pos.z;
        return;
    }
    m_pos.z = m_minZ;
    if (m_pos.x < m_maxX) {
        ++m_pos.x;
        return;
    }
    m_pos.x = m_minX;
    if (m_pos.y < m_grid->config().gridHeight - 1) {
        ++m_pos.y;
        return;
    }
    m_end = true;
}

} // namespace Mossgrid
