/*
 * Keeps entries sorted by block position, split into runs (sorted vectors), so an insert or
 * removal touches one run rather than one large array. A lookup binary-searches the runs' last
 * positions, then searches inside the chosen run. merge walks a sorted batch once, rebuilding each
 * touched run through m_buffer, and splits any run longer than twice RunLength. takeAfter removes
 * up to n entries following a position, wrapping round to the start, and rejoins runs that drop
 * below a quarter of RunLength. m_size counts the entries across all runs.
 */
#include "core/ActivePositionSet.h"

#include <algorithm>
#include <iterator>

namespace Mossgrid {

namespace {

bool entryBefore(const ActivePositionSet::Entry& e, const BlockPos& p) {
    return e.position < p;
}

} // namespace

bool ActivePositionSet::contains(const BlockPos& position) const {
    // An index equal to the run count means the position lies beyond every run.
    const std::size_t r = runFor(position, 0);
    if (r == m_runs.size()) {
        return false;
    }
    const Run& run = m_runs[r];
    const auto it = std::lower_bound(run.begin(), run.end(), position, entryBefore);
    return it != run.end() && it->position == position;
}

void ActivePositionSet::clear() {
    m_runs.clear();
    m_size = 0;
}

std::size_t ActivePositionSet::runFor(const BlockPos& position, std::size_t from) const {
    // Valid because the runs' last positions ascend. With lasts 5, 10 and 20 and position 12, the
    // result is index 2.
    const auto it = std::partition_point(m_runs.begin() + static_cast<std::ptrdiff_t>(from), m_runs.end(),
                                         [&](const Run& run) { return run.back().position < position; });
    return static_cast<std::size_t>(it - m_runs.begin());
}

void ActivePositionSet::splitLong(std::size_t index) {
    // Runs of up to twice RunLength are left whole. If RunLength were 64, a run of 200 would
    // become 4 pieces of 50.
    if (m_runs[index].size() <= 2 * RunLength) {
        return;
    }
    Run whole = std::move(m_runs[index]);
    const std::size_t pieces = (whole.size() + RunLength - 1) / RunLength;
    std::vector<Run> parts(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        // Even cut points keep the pieces within one entry of each other in size.
        const std::size_t from = whole.size() * i / pieces;
        const std::size_t to = whole.size() * (i + 1) / pieces;
        parts[i].assign(whole.begin() + static_cast<std::ptrdiff_t>(from),
                        whole.begin() + static_cast<std::ptrdiff_t>(to));
    }
    m_runs[index] = std::move(parts[0]);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::make_move_iterator(parts.begin() + 1),
                  std::make_move_iterator(parts.end()));
}

void ActivePositionSet::joinShort(std::size_t index) {
    // Only runs shorter than a quarter of RunLength are joined, and only when a neighbour exists.
    if (index >= m_runs.size() || m_runs[index].size() >= RunLength / 4 || m_runs.size() < 2) {
        return;
    }
    // Into the next run, or the previous one for the last run.
    const std::size_t into = index + 1 < m_runs.size() ? index + 1 : index - 1;
    // first and first + 1 are adjacent in order, so appending b to a keeps the run sorted.
    const std::size_t first = std::min(index, into);
    Run& a = m_runs[first];
    Run& b = m_runs[first + 1];
    a.insert(a.end(), b.begin(), b.end());
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    // The joined run may be too long, so it is split again.
    splitLong(first);
}

void ActivePositionSet::merge(const std::vector<Item>& items) {
    // Items must be sorted by position; r then only moves forward, and runFor searches from r.
    std::size_t r = 0;
    for (auto item = items.begin(); item != items.end();) {
        // The items that go into run r: up to its last position, or all the
        // rest for the last run (and for an empty set, a new run).
        if (m_runs.empty()) {
            m_runs.emplace_back();
            r = 0;
        } else {
            // Positions past every run go into the last run.
            r = std::min(runFor(item->entry.position, r), m_runs.size() - 1);
        }
        auto end = items.end();
        // A run that is not last takes the items up to its last position. With last 10 and items
        // 3, 7, 10, 12, it takes 3, 7 and 10, and 12 goes to a later run.
        if (r + 1 < m_runs.size()) {
            const BlockPos last = m_runs[r].back().position;
            end = std::partition_point(item, items.end(),
                                       [&](const Item& i) { return !(last < i.entry.position); });
        }
        Run& run = m_runs[r];
        m_buffer.clear();
        auto held = run.begin();
        for (; item != end; ++item) {
            const BlockPos& p = item->entry.position;
            while (held != run.end() && held->position < p) {
                m_buffer.push_back(*held++);
            }
            const bool isHeld = held != run.end() && held->position == p;
            if (isHeld) {
                // InsertIfAbsent keeps the held entry; the other modes overwrite it. Below,
                // UpdateIfHeld adds nothing for an absent position.
                m_buffer.push_back(item->mode == Merge::InsertIfAbsent ? *held : item->entry);
                ++held;
            } else if (item->mode != Merge::UpdateIfHeld) {
                m_buffer.push_back(item->entry);
            }
        }
        m_buffer.insert(m_buffer.end(), held, run.end());
        // Never negative: every held entry goes back into the buffer.
        m_size += m_buffer.size() - run.size();
        // Copied back rather than swapped: the run keeps its memory, and
        // fresh memory for every run merged costs more than the copy.
        run.assign(m_buffer.begin(), m_buffer.end());
        if (run.empty()) {
            // Only a new run can stay empty (every item of it updated nothing).
            m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(r));
            continue;
        }
        const std::size_t before = m_runs.size();
        splitLong(r);
        // Moves r past the pieces split off, so the next search starts at the last piece. A split
        // into 3 adds 2.
        r += m_runs.size() - before;
    }
}

void ActivePositionSet::copyRange(std::size_t r, std::size_t i, std::size_t k, std::vector<Entry>& out) const {
    // k entries must exist from index i of run r onward; the copy crosses into later runs as
    // needed.
    while (k > 0) {
        const Run& run = m_runs[r];
        const std::size_t take = std::min(k, run.size() - i);
        out.insert(out.end(), run.begin() + static_cast<std::ptrdiff_t>(i),
                   run.begin() + static_cast<std::ptrdiff_t>(i + take));
        k -= take;
        ++r;
        i = 0;
    }
}

void ActivePositionSet::removeRange(std::size_t r, std::size_t i, std::size_t k) {
    std::size_t firstWhole = r;
    // A cut starting inside a run trims that run in place.
    if (i > 0) {
        Run& run = m_runs[r];
        const std::size_t take = std::min(k, run.size() - i);
        run.erase(run.begin() + static_cast<std::ptrdiff_t>(i), run.begin() + static_cast<std::ptrdiff_t>(i + take));
        k -= take;
        firstWhole = r + 1;
    }
    std::size_t lastWhole = firstWhole;
    // Runs that the cut fully covers are collected so they can be erased in one call.
    while (k > 0 && m_runs[lastWhole].size() <= k) {
        k -= m_runs[lastWhole].size();
        ++lastWhole;
    }
    if (k > 0) {
        Run& run = m_runs[lastWhole];
        // What is left of k trims the head of the next run.
        run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(k));
    }
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(firstWhole),
                 m_runs.begin() + static_cast<std::ptrdiff_t>(lastWhole));
    if (m_runs.empty()) {
        return;
    }
    // The runs on either side of the cut may have become short.
    joinShort(firstWhole);
    if (firstWhole > 0) {
        // min guards the index, since the join above may have removed a run.
        joinShort(std::min(firstWhole - 1, m_runs.size() - 1));
    }
}

BlockPos ActivePositionSet::takeAfter(const BlockPos* after, std::size_t n, std::vector<Entry>& out) {
    // A request for zero entries, or an empty set, returns a default BlockPos and changes nothing.
    n = std::min(n, m_size);
    if (n == 0) {
        return BlockPos();
    }
    // Where the circular walk starts: run r, index i.
    std::size_t r = 0;
    std::size_t i = 0;
    // With no after position, the walk starts at the first entry.
    if (after != nullptr) {
        r = runFor(*after, 0);
        if (r < m_runs.size()) {
            const Run& run = m_runs[r];
            i = static_cast<std::size_t>(
                std::upper_bound(run.begin(), run.end(), *after,
                                 [](const BlockPos& p, const Entry& e) { return p < e.position; }) -
                run.begin());
            // If after is the last entry of its run, the walk starts at the next run.
            if (i == run.size()) {
                ++r;
                i = 0;
            }
        }
        // Past the end of the set, the walk wraps to the first run.
        if (r == m_runs.size()) {
            r = 0;
        }
    }
    // From the start to the end of the set, then wrapped round from the
    // beginning; the wrapped part lies before the start.
    std::size_t tail = 0;
    // tail counts the entries from the start to the end of the set. With 3 entries left and n = 5,
    // tail is 3 and 2 are wrapped.
    for (std::size_t rr = r, ii = i; tail < n && rr < m_runs.size(); ++rr, ii = 0) {
        tail += std::min(n - tail, m_runs[rr].size() - ii);
    }
    const std::size_t wrapped = n - tail;
    const std::size_t mark = out.size();
    // The wrapped part is copied first, so out holds its new entries in ascending position order.
    copyRange(0, 0, wrapped, out);
    copyRange(r, i, tail, out);
    // The last entry taken in walk order. Passed back as after, it resumes the walk just past it.
    const BlockPos last = wrapped > 0 ? out[mark + wrapped - 1].position : out.back().position;
    // The later range first: removing it moves nothing before it.
    removeRange(r, i, tail);
    if (wrapped > 0) {
        removeRange(0, 0, wrapped);
    }
    m_size -= n;
    return last;
}

} // namespace Mossgrid
