/*
 * Tests that BatchContent reports a batch as differing until record stores it. After that, the
 * same batch counts as unchanged only when the generation matches and the runs match: the same
 * spans, in the same order, with the same count. Batches of single instances match only when their
 * pointers come in the same order. Calling forget clears what was recorded.
 */
#include "client/render/BatchContent.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

using namespace Mossgrid::Client;

TEST(BatchContent, TheSameRunsOfTheSameGenerationAreTheSameBatch) {
    std::vector<VoxelInstance> mesh(10);
    std::vector<VoxelInstance> other(10);
    // Builds a batch of runs only, with no single instances, whose count is the sum of the run
    // lengths; for recorded that is 4 + 4 + 10 = 18.
    const auto runsBatch = [](const std::vector<std::span<const VoxelInstance>>& runs) {
        std::size_t count = 0;
        for (const auto& r : runs) {
            count += r.size();
        }
        return InstanceBatch{runs, {}, count};
    };
    const std::span<const VoxelInstance> all(mesh);
    // Elements 0-3 and 6-9 of mesh, then all of other.
    const std::vector<std::span<const VoxelInstance>> recorded = {all.first(4), all.subspan(6), other};

    BatchContent content;
    EXPECT_TRUE(content.differs(runsBatch(recorded), 7)) << "nothing uploaded yet";
    content.record(runsBatch(recorded), 7);
    EXPECT_FALSE(content.differs(runsBatch(recorded), 7));
    // A fresh vector holding equal spans still matches, so the comparison goes by the spans'
    // contents and not by the list object.
    EXPECT_FALSE(
        content.differs(runsBatch({all.first(4), all.subspan(6), std::span<const VoxelInstance>(other)}), 7))
        << "equal runs in another list";

    struct Case {
        const char* name;
        std::vector<std::span<const VoxelInstance>> runs;
        std::uint64_t generation;
    };
    const std::span<const VoxelInstance> otherAll(other);
    // Each case changes one thing from what was recorded: the generation, a run's length or start,
    // the order of the runs, or the number of runs.
    const Case cases[] = {
        {"meshes freed since", recorded, 8},
        {"a run shorter", {all.first(3), all.subspan(6), otherAll}, 7},
        {"a run starting elsewhere", {all.first(4), all.subspan(5), otherAll}, 7},
        {"runs in another order", {all.subspan(6), all.first(4), otherAll}, 7},
        {"a run more", {all.first(4), all.subspan(6), otherAll, all.first(1)}, 7},
        {"a run less", {all.first(4), all.subspan(6)}, 7},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(content.differs(runsBatch(c.runs), c.generation)) << c.name;
    }

    // Water: single instances in drawing order.
    const std::vector<const VoxelInstance*> order = {&mesh[2], &other[0], &mesh[1]};
    // The same three pointers with the first and last swapped.
    const std::vector<const VoxelInstance*> swapped = {&mesh[1], &other[0], &mesh[2]};
    content.record(InstanceBatch{{}, order, order.size()}, 9);
    EXPECT_FALSE(content.differs(InstanceBatch{{}, order, order.size()}, 9));
    EXPECT_TRUE(content.differs(InstanceBatch{{}, swapped, swapped.size()}, 9));
    // The runs recorded earlier no longer match, because the second record replaced them.
    EXPECT_TRUE(content.differs(runsBatch(recorded), 9));

    content.forget();
    EXPECT_TRUE(content.differs(InstanceBatch{{}, order, order.size()}, 9));
}
