#pragma once

#include "core/IntPos.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Mossgrid {

// The ordered set of active positions of the material simulation, each with
// the simulated time it was last visited. Kept as a list of short sorted
// runs, so that taking the next positions after a cursor and merging a
// sorted batch of positions cost about the size of the batch, not of the
// whole set. No lock of its own.
class ActivePositionSet {
public:
    struct Entry {
        BlockPos position;
        double lastVisit = 0.0;
    };

    // How an item of a merge treats the set.
    enum class Merge : std::uint8_t {
        InsertIfAbsent, // a position already in the set keeps its entry
        Replace,        // the item's entry goes in, replacing one held
        UpdateIfHeld,   // replaces a held entry; adds nothing
    };
    struct Item {
        Entry entry;
        Merge mode = Merge::InsertIfAbsent;
    };

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool contains(const BlockPos& position) const;
    void clear();

    // Items ascending and distinct by position.
    void merge(const std::vector<Item>& items);

    // Removes up to n entries, in ascending circular order starting after
    // `after` (from the first one when null), and appends them to `out`
    // ascending. Returns the position taken last in that circular order;
    // unspecified when nothing was taken.
    BlockPos takeAfter(const BlockPos* after, std::size_t n, std::vector<Entry>& out);

    template <typename F> void forEach(F f) const {
        for (const Run& run : m_runs) {
            for (const Entry& e : run) {
                f(e);
            }
        }
    }

private:
    using Run = std::vector<Entry>;
    // Runs are split beyond twice this length; short runs left by taking
    // join their neighbour.
    static constexpr std::size_t RunLength = 512;

    // The first run whose last position is >= position (runs.size() when none).
    std::size_t runFor(const BlockPos& position, std::size_t from) const;
    // Appends / removes k entries starting at run r, index i.
    void copyRange(std::size_t r, std::size_t i, std::size_t k, std::vector<Entry>& out) const;
    void removeRange(std::size_t r, std::size_t i, std::size_t k);
    void splitLong(std::size_t index);
    void joinShort(std::size_t index);

    std::vector<Run> m_runs; // each non-empty, ascending, every run before the next
    std::size_t m_size = 0;
    Run m_buffer;
};

} // namespace Mossgrid
