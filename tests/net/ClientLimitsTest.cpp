// The most the client takes from a server: the world's grid and its grid
// items, checked before any of it is kept.

#include "net/ClientLimits.h"
#include "net/ClientConnection.h"
#include "tests/support/ErrorText.h"
#include "util/MachineMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mossgrid::Test::errorText;
using namespace Mossgrid;
using namespace Mossgrid::Net;

// Each refused world must name every dimension it got, or the product that broke a limit, so the
// texts are compared whole. The messages count grid items as gridWidth × gridHeight × gridWidth
// and blocks per item as itemSize × itemHeight × itemSize.
TEST(ClientLimits, ServerWorldInformationBeyondTheClientsLimitsIsRefused) {
    WorldInfo info;
    info.itemSize = 8;
    info.itemHeight = 8;
    info.gridWidth = 8;
    info.gridHeight = 4;
    // A small valid world comes back as the same four numbers, in the order item size, item
    // height, grid width, grid height.
    EXPECT_EQ(checkedServerGrid(info), GridConfig(8, 8, 8, 4));

    struct Case {
        std::int32_t itemSize, itemHeight, gridWidth, gridHeight;
        const char* expected;
    };
    // Zero and negative dimensions are refused with their raw values. 4097 × 1 × 4097 = 16785409
    // grid items passes 16777216, and 1024 × 3 × 1024 = 3145728 blocks passes 2097152. The
    // 2147483647 rows give products far beyond 32 bits, and the test requires them to be refused
    // rather than wrapped back into range.
    for (const Case& c : std::vector<Case>{
             {0, 8, 8, 4,
              "Server sent an invalid world: grid item size 0, grid item height 8, grid width 8, grid height "
              "4"},
             {8, 8, -3, 4,
              "Server sent an invalid world: grid item size 8, grid item height 8, grid width -3, grid "
              "height 4"},
             {8, 8, 8, 0,
              "Server sent an invalid world: grid item size 8, grid item height 8, grid width 8, grid height "
              "0"},
             {8, 8, 2147483647, 2147483647,
              "Server sent an invalid world: a grid of 2147483647 x 2147483647 x 2147483647 grid items is "
              "larger "
              "than 16777216 grid items"},
             {8, 8, 4097, 1,
              "Server sent an invalid world: a grid of 4097 x 1 x 4097 grid items is larger than "
              "16777216 grid items"},
             {2147483647, 1, 1, 1,
              "Server sent an invalid world: grid items of 2147483647 x 1 x 2147483647 blocks "
              "are larger than 2097152 blocks"},
             {1024, 3, 1, 1,
              "Server sent an invalid world: grid items of 1024 x 3 x 1024 blocks are larger than "
              "2097152 blocks"},
         }) {
        info.itemSize = c.itemSize;
        info.itemHeight = c.itemHeight;
        info.gridWidth = c.gridWidth;
        info.gridHeight = c.gridHeight;
        EXPECT_EQ(errorText([&] { checkedServerGrid(info); }), c.expected);
    }
    // The largest accepted world.
    info = {};
    // Both products sit exactly on their limits: 128 × 128 × 128 = 2097152 blocks and 4096 × 1 ×
    // 4096 = 16777216 grid items. Equality is therefore accepted.
    info.itemSize = 128;
    info.itemHeight = 128;
    info.gridWidth = 4096;
    info.gridHeight = 1;
    EXPECT_EQ(checkedServerGrid(info), GridConfig(128, 128, 4096, 1));
}

TEST(ClientLimits, SnapshotsMustLieInTheGridWithWholeGridItems) {
    // Items of 2 × 1 × 2 = 4 blocks, hence the four-block vector. Valid coordinates run 0–2, 0–1
    // and 0–2, so [2, 1, 2] is the far corner. [3, 0, 0] and a negative y lie outside, and five
    // blocks is one too many.
    const GridConfig grid(2, 1, 3, 2);
    const std::vector<PackedBlock> whole(4, 1);
    struct Case {
        GridItemSnapshot snapshot;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {{0, 0, 0, whole}, "no error"},
             {{2, 1, 2, whole}, "no error"},
             {{3, 0, 0, whole}, "Server sent grid item [3, 0, 0] outside its grid of 3 x 2 x 3 grid items"},
             {{0, -1, 0, whole}, "Server sent grid item [0, -1, 0] outside its grid of 3 x 2 x 3 grid items"},
             {{1, 1, 1, std::vector<PackedBlock>(5)},
              "Server sent grid item [1, 1, 1] with 5 blocks instead of 4"},
         }) {
        // errorText yields "no error" when the call does not throw, which is how the accepted
        // cases are written.
        EXPECT_EQ(errorText([&] { checkServerSnapshot(grid, c.snapshot); }), c.expected);
    }
}

// The budget is a quarter of the given memory, but never below 1 GiB. So 6 GiB gives 1.5 GiB,
// while 4 GiB or less, including 0, gives 1 GiB. The largest 64-bit value divides by four without
// overflow.
TEST(ClientLimits, TheGridItemBudgetIsAQuarterOfTheMachineAndAtLeast1GiB) {
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    const struct {
        std::uint64_t memory;
        std::size_t budget;
    } cases[] = {
        {0, GiB},
        {2 * GiB, GiB},
        {4 * GiB, GiB},
        {6 * GiB, GiB + GiB / 2},
        {8 * GiB, 2 * GiB},
        {64 * GiB, 16 * GiB},
        {~std::uint64_t{0}, ~std::uint64_t{0} / 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gridItemBudgetFor(c.memory), c.budget) << c.memory;
    }
    // Read once: a connection's default is this machine's figure.
    EXPECT_EQ(serverGridItemBudget(), gridItemBudgetFor(Vennick::machineMemoryBytes()));
    EXPECT_EQ(ReceiveLimits{}.gridItemBudget, serverGridItemBudget());
    // The refusal text states the budget in MiB: 2 GiB is 2048 MiB.
    EXPECT_EQ(gridItemBudgetText(2 * GiB),
              "Server sent more than 2048 MiB of grid items, more than the client holds");
}

} // namespace
