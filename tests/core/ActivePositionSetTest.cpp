/*
 * Checks ActivePositionSet against Reference, a std::map model of the same merge and circular take
 * rules, over random rounds. Each round merges one batch into both and compares their whole
 * contents in order. It then takes up to n entries from a random cursor or from the start,
 * compares the entries taken and the returned position, and probes contains on random positions.
 * The set and the model get identical calls in the same order, so any difference in state shows up
 * at the next comparison.
 */
#include "core/ActivePositionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace Mossgrid {
namespace {

using Merge = ActivePositionSet::Merge;

// The same rules over an ordered map.
struct Reference {
    // Maps position to lastVisit; std::map keeps positions in BlockPos order, the order in which
    // takes and forEach are compared.
    std::map<BlockPos, double> entries;

    // Applies items one after another: a held position is overwritten unless the mode is
    // InsertIfAbsent, and an absent one is inserted unless the mode is UpdateIfHeld, so any other
    // mode both inserts and updates.
    void merge(const std::vector<ActivePositionSet::Item>& items) {
        for (const auto& [entry, mode] : items) {
            const auto it = entries.find(entry.position);
            if (it != entries.end()) {
                if (mode != Merge::InsertIfAbsent) {
                    it->second = entry.lastVisit;
                }
            } else if (mode != Merge::UpdateIfHeld) {
                entries.emplace(entry.position, entry.lastVisit);
            }
        }
    }

    // Takes n entries starting strictly after *after, or at the first entry when after is null,
    // wrapping past the end to the start; n is capped at the size so no entry is taken twice. With
    // entries a < b < c, cursor b and n = 5, the walk goes c, a, b, last becomes b and the result
    // is a, b, c. last is left untouched when nothing is taken.
    std::vector<ActivePositionSet::Entry> takeAfter(const BlockPos* after, std::size_t n, BlockPos& last) {
        std::vector<BlockPos> order;
        auto it = after ? entries.upper_bound(*after) : entries.begin();
        n = std::min(n, entries.size());
        for (std::size_t i = 0; i < n; ++i) {
            // Wrap to the start; the cap on n keeps the walk from coming back to an entry already
            // taken.
            if (it == entries.end()) {
                it = entries.begin();
            }
            order.push_back(it->first);
            ++it;
        }
        std::vector<ActivePositionSet::Entry> taken;
        // Erasing after the walk keeps the iterator above from ever pointing at an erased node.
        for (const BlockPos& p : order) {
            taken.push_back({p, entries[p]});
            entries.erase(p);
        }
        if (!order.empty()) {
            last = order.back();
        }
        // Taken entries are compared in position order, not take order; only last keeps the
        // circular order.
        std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        return taken;
    }
};

// Compares forEach output with the map element by element, so the set must visit its entries in
// ascending position order; size is checked on its own as well.
void expectSame(const ActivePositionSet& set, const Reference& ref) {
    std::vector<std::pair<BlockPos, double>> held;
    set.forEach([&](const ActivePositionSet::Entry& e) { held.emplace_back(e.position, e.lastVisit); });
    const std::vector<std::pair<BlockPos, double>> expected(ref.entries.begin(), ref.entries.end());
    ASSERT_EQ(held, expected);
    ASSERT_EQ(set.size(), ref.entries.size());
}

// Random batches of every merge mode and takes from random cursors, small
// and large, against the map: runs are split, emptied and joined on the way.
TEST(ActivePositionSet, MergesAndCircularTakesMatchAnOrderedMap) {
    // A fixed seed keeps every round reproducible.
    std::mt19937 random(7);
    // Spread 6 packs positions densely, so batches often hit held entries; spread 40 leaves them
    // sparse.
    for (const int spread : {6, 40}) {
        ActivePositionSet set;
        Reference ref;
        std::uniform_int_distribution<int> coordinate(-spread, spread);
        // Dividing y by 4 narrows it, so many positions share a y layer and their order is decided
        // by x and z.
        const auto randomPos = [&] { return BlockPos(coordinate(random), coordinate(random) / 4, coordinate(random)); };
        for (int round = 0; round < 300; ++round) {
            // Keyed by position, so a repeated position keeps only its last item and items reach
            // merge ascending, with no duplicates.
            std::map<BlockPos, ActivePositionSet::Item> batch;
            // Every seventh round the batch may hold up to 3000 items instead of 200.
            const int count = std::uniform_int_distribution<int>(0, round % 7 == 0 ? 3000 : 200)(random);
            for (int i = 0; i < count; ++i) {
                const BlockPos p = randomPos();
                const auto mode = static_cast<Merge>(std::uniform_int_distribution<int>(0, 2)(random));
                batch[p] = {{p, static_cast<double>(round * 1000 + i)}, mode};
            }
            std::vector<ActivePositionSet::Item> items;
            for (const auto& [p, item] : batch) {
                items.push_back(item);
            }
            set.merge(items);
            ref.merge(items);
            ASSERT_NO_FATAL_FAILURE(expectSame(set, ref));

            const BlockPos cursor = randomPos();
            const bool fromStart = round % 5 == 0;
            // Every eleventh round n may reach 5000, well past the set's size, which tests the
            // cap; n can also be 0.
            const std::size_t n = std::uniform_int_distribution<std::size_t>(0, round % 11 == 0 ? 5000 : 700)(random);
            std::vector<ActivePositionSet::Entry> taken;
            BlockPos expectedLast, last;
            const auto expected = ref.takeAfter(fromStart ? nullptr : &cursor, n, expectedLast);
            last = set.takeAfter(fromStart ? nullptr : &cursor, n, taken);
            ASSERT_EQ(taken.size(), expected.size());
            for (std::size_t i = 0; i < taken.size(); ++i) {
                ASSERT_EQ(taken[i].position, expected[i].position);
                ASSERT_EQ(taken[i].lastVisit, expected[i].lastVisit);
            }
            // last is compared only when something was taken, because the model leaves
            // expectedLast unset otherwise.
            if (!taken.empty()) {
                ASSERT_EQ(last, expectedLast);
            }
            ASSERT_NO_FATAL_FAILURE(expectSame(set, ref));
            for (int i = 0; i < 20; ++i) {
                const BlockPos p = randomPos();
                ASSERT_EQ(set.contains(p), ref.entries.contains(p));
            }
        }
    }
}

} // namespace
} // namespace Mossgrid
