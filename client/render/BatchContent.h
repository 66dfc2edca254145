#pragma once

#include "client/render/VoxelPass.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Mossgrid::Client {

// What an instance buffer was last filled with: the runs or single instances
// of a batch, by address, and the mesh cache's storage generation at the
// time. Cached meshes are never changed in place, so while the generation
// stays, a batch with the same addresses in the same order holds the same
// instances and the buffer can be drawn again as it is.
class BatchContent {
public:
    // True unless `batch`, taken from meshes of storage generation
    // `generation`, is known to be what the buffer holds.
    bool differs(const InstanceBatch& batch, std::uint64_t generation) const;

    void record(const InstanceBatch& batch, std::uint64_t generation);

    // The buffer's contents are unknown (not uploaded, or the upload failed).
    void forget();

private:
    bool m_known = false;
    std::uint64_t m_generation = 0;
    std::size_t m_count = 0;
    std::vector<std::span<const VoxelInstance>> m_runs;
    std::vector<const VoxelInstance*> m_singles;
};

} // namespace Mossgrid::Client
