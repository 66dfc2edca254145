// The shared snapshot frames of grid items: the bytes a session would have
// encoded for itself, made once per change of a grid item.

#include "server/network/GridItemFrames.h"

#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/World.h"
#include "net/WorldMessages.h"

#include <gtest/gtest.h>

namespace Mossgrid::Test {
namespace {

using Server::GridItemFrames;
using Server::GridItemTriple;

class GridItemFramesTest : public ::testing::Test {
protected:
    // Two blocks are set before any frame is asked for, so the first frame already carries changed
    // contents rather than an untouched item.
    GridItemFramesTest() : world(GridConfig(4, 2, 2, 1), 0) {
        world.setBlock(BlockData(BlockPos(-4, 0, -4), BlockType::Rock));
        world.setBlock(BlockData(BlockPos(-3, 1, -2), BlockType::Grass));
    }

    const GridItem& item() const { return *world.getGridItem(GridItemPos(0, 0, 0)); }

    // Encodes the snapshot from the item's current blocks the way a session would on its own, so
    // each check compares the shared frame with a fresh encoding.
    std::vector<std::uint8_t> sessionEncoding() const {
        return Net::encodeFrame(Net::encodeGridItemSnapshot(Net::GridItemSnapshot{0, 0, 0, item().blocks}));
    }

    World world;
    GridItemFrames frames;
    const GridItemTriple origin{0, 0, 0};
};

TEST_F(GridItemFramesTest, FrameIsTheSessionEncodingMadeOncePerChange) {
    const Server::SharedFrame first = frames.frameOf(origin, item());
    EXPECT_EQ(*first, sessionEncoding());
    // With no change in between, a second request returns the very same shared pointer, and
    // byteCount holds just that one frame's size.
    EXPECT_EQ(frames.frameOf(origin, item()), first);
    EXPECT_EQ(frames.byteCount(), first->size());

    // A block change inside the origin item makes the next request build a new frame. It replaces
    // the old entry rather than adding one: entryCount stays 1 and byteCount equals the new size.
    world.setBlock(BlockData(BlockPos(-1, 0, -1), BlockType::Water));
    const Server::SharedFrame second = frames.frameOf(origin, item());
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, sessionEncoding());
    EXPECT_EQ(frames.entryCount(), 1u);
    EXPECT_EQ(frames.byteCount(), second->size());
}

TEST_F(GridItemFramesTest, FramesNotAskedForLatelyAreDropped) {
    const Server::SharedFrame first = frames.frameOf(origin, item());
    // KeepTicks - 1 tick ends keep the frame inside its keep window, so the next request still
    // returns the same pointer and counts as a fresh request.
    for (std::uint64_t t = 1; t < GridItemFrames::KeepTicks; ++t) {
        frames.endTick();
    }
    EXPECT_EQ(frames.frameOf(origin, item()), first);
    // Asked for in this tick, then in none of the next KeepTicks.
    for (std::uint64_t t = 0; t <= GridItemFrames::KeepTicks; ++t) {
        frames.endTick();
    }
    EXPECT_EQ(frames.entryCount(), 0u);
    EXPECT_EQ(frames.byteCount(), 0u);
    EXPECT_EQ(*frames.frameOf(origin, item()), sessionEncoding());
}

} // namespace
} // namespace Mossgrid::Test
