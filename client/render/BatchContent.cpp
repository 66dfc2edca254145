/*
 * Remembers which instance runs and singles an instance buffer was filled from, by address and
 * count, along with the mesh storage generation. differs compares a new batch with that record,
 * record stores it after an upload, and forget marks the contents as unknown.
 */
#include "client/render/BatchContent.h"

#include <algorithm>

namespace Mossgrid::Client {

bool BatchContent::differs(const InstanceBatch& batch, std::uint64_t generation) const {
    // The cheap checks come first: a changed generation, count or list length means a mismatch
    // without looking at any element.
    if (!m_known || generation != m_generation || batch.count != m_count ||
        batch.runs.size() != m_runs.size() || batch.singles.size() != m_singles.size()) {
        return true;
    }
    // Runs match by their start address and length, never by the instances they hold.
    const auto sameRun = [](std::span<const VoxelInstance> a, std::span<const VoxelInstance> b) {
        return a.data() == b.data() && a.size() == b.size();
    };
    return !std::equal(batch.runs.begin(), batch.runs.end(), m_runs.begin(), sameRun) ||
           !std::equal(batch.singles.begin(), batch.singles.end(), m_singles.begin());
}

void BatchContent::record(const InstanceBatch& batch, std::uint64_t generation) {
    m_known = true;
    m_generation = generation;
    m_count = batch.count;
    m_runs.assign(batch.runs.begin(), batch.runs.end());
    m_singles.assign(batch.singles.begin(), batch.singles.end());
}

// The generation and count are left as they are; m_known alone makes differs report a change.
void BatchContent::forget() {
    m_known = false;
    m_runs.clear();
    m_singles.clear();
}

} // namespace Mossgrid::Client
