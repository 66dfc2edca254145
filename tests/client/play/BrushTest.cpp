/*
 * Checks which cells a brush covers for a raycast target, in what order, and how its settings
 * cycle. brushPositions takes the brush, the target and whether the edit removes. Placing centres
 * on the cell in front of the hit face, and removing centres on the hit block. A plane brush picks
 * its plane from the orientation, or from the hit face's normal in auto mode, while a cube spans
 * all three axes whatever the orientation.
 */
#include "client/play/Brush.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Mossgrid::BlockPos;
using Mossgrid::Client::Brush;
using Mossgrid::Client::BrushOrientation;
using Mossgrid::Client::brushOrientationName;
using Mossgrid::Client::brushPositions;
using Mossgrid::Client::BrushShape;
using Mossgrid::Client::brushShapeName;
using Mossgrid::Client::RaycastResult;

namespace {

// Builds a hit whose placement cell is the hit block moved one step along the normal.
RaycastResult target(BlockPos hit, BlockPos normal) {
    RaycastResult r;
    r.hit = true;
    r.hitBlock = hit;
    r.placeBlock = BlockPos(hit.x + normal.x, hit.y + normal.y, hit.z + normal.z);
    r.normal = normal;
    return r;
}

Brush brush(int radius, BrushOrientation orientation, BrushShape shape = BrushShape::Plane) {
    Brush b;
    b.radius = radius;
    b.orientation = orientation;
    b.shape = shape;
    return b;
}

// Placing on top of the block at (10, 19, 30): the placement cell is (10, 20, 30).
const RaycastResult onTop = target({10, 19, 30}, {0, 1, 0});

// Radius 1 gives a 3 x 3 plane, listed by its first axis and then its second. Every case places
// into (10, 20, 30); for example, the bottom-face hit at (10, 21, 30) plus the normal (0, -1, 0).
// In auto mode a y normal picks xz, an x normal picks yz and a z normal picks xy. A zero normal
// falls back to xz, and on edges x wins over the other axes and z wins over y.
TEST(Brush, PlanesInTheirOrder) {
    using O = BrushOrientation;
    struct Case {
        const char* name;
        O orientation;
        RaycastResult target;
        std::vector<BlockPos> cells;
    };
    const std::vector<BlockPos> xz{{9, 20, 29},  {9, 20, 30},  {9, 20, 31},  {10, 20, 29}, {10, 20, 30},
                                   {10, 20, 31}, {11, 20, 29}, {11, 20, 30}, {11, 20, 31}};
    const std::vector<BlockPos> xy{{9, 19, 30},  {9, 20, 30},  {9, 21, 30},  {10, 19, 30}, {10, 20, 30},
                                   {10, 21, 30}, {11, 19, 30}, {11, 20, 30}, {11, 21, 30}};
    const std::vector<BlockPos> yz{{10, 19, 29}, {10, 19, 30}, {10, 19, 31}, {10, 20, 29}, {10, 20, 30},
                                   {10, 20, 31}, {10, 21, 29}, {10, 21, 30}, {10, 21, 31}};
    const std::vector<Case> cases{
        {"horizontal", O::HorizontalXZ, onTop, xz},
        {"vertical xy", O::VerticalXY, onTop, xy},
        {"vertical yz", O::VerticalYZ, onTop, yz},
        {"auto, top face", O::AutoFace, onTop, xz},
        {"auto, bottom face", O::AutoFace, target({10, 21, 30}, {0, -1, 0}), xz},
        {"auto, wall facing -x", O::AutoFace, target({11, 20, 30}, {-1, 0, 0}), yz},
        {"auto, wall facing +x", O::AutoFace, target({9, 20, 30}, {1, 0, 0}), yz},
        {"auto, wall facing +z", O::AutoFace, target({10, 20, 29}, {0, 0, 1}), xy},
        {"auto, wall facing -z", O::AutoFace, target({10, 20, 31}, {0, 0, -1}), xy},
        {"auto, eye inside a block", O::AutoFace, target({10, 20, 30}, {0, 0, 0}), xz},
        {"auto, edge with x: x decides", O::AutoFace, target({11, 19, 30}, {-1, 1, 0}), yz},
        {"auto, edge of y and z: z decides", O::AutoFace, target({10, 19, 31}, {0, 1, -1}), xy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brushPositions(brush(1, c.orientation), c.target, false), c.cells);
    }
}

TEST(Brush, CubeRunsXThenYThenZAroundTheHitBlockWhenRemoving) {
    // Radius 2 gives 5 cells a side, 125 in all, centred on the hit block (10, 19, 30) because the
    // edit removes. z changes fastest, then y, then x. So index 1 steps z, index 5 steps y, index
    // 25 steps x, and index 62 = 2 * 25 + 2 * 5 + 2 is the centre.
    const std::vector<BlockPos> cells =
        brushPositions(brush(2, BrushOrientation::AutoFace, BrushShape::Cube), onTop, true);
    ASSERT_EQ(cells.size(), 125u);
    EXPECT_EQ(cells.front(), (BlockPos{8, 17, 28}));
    EXPECT_EQ(cells[1], (BlockPos{8, 17, 29}));
    EXPECT_EQ(cells[5], (BlockPos{8, 18, 28}));
    EXPECT_EQ(cells[25], (BlockPos{9, 17, 28}));
    EXPECT_EQ(cells[62], (BlockPos{10, 19, 30}));
    EXPECT_EQ(cells.back(), (BlockPos{12, 21, 32}));
    EXPECT_EQ(std::set<BlockPos>(cells.begin(), cells.end()).size(), 125u);
}

TEST(Brush, RadiusZeroIsTheCentreAndNoHitIsNothing) {
    // Radius 0 covers only the centre: the placement cell when placing and the hit block when
    // removing. A result without a hit gives no cells at any radius.
    for (BrushShape shape : {BrushShape::Plane, BrushShape::Cube}) {
        SCOPED_TRACE(brushShapeName(shape));
        const Brush b = brush(0, BrushOrientation::HorizontalXZ, shape);
        EXPECT_EQ(brushPositions(b, onTop, false), (std::vector<BlockPos>{{10, 20, 30}}));
        EXPECT_EQ(brushPositions(b, onTop, true), (std::vector<BlockPos>{{10, 19, 30}}));
        EXPECT_TRUE(
            brushPositions(brush(5, BrushOrientation::AutoFace, shape), RaycastResult{}, false).empty());
    }
    // A cube of radius 5 is 11 cells a side, 1331 in all, even with a vertical orientation.
    EXPECT_EQ(brushPositions(brush(5, BrushOrientation::VerticalXY, BrushShape::Cube), onTop, false).size(),
              1331u);
}

// Orientation cycles through its four values and wraps. A value outside them is left as it is and
// named unknown. Shape toggles between plane and cube, and an outside value stays outside.
TEST(Brush, SettingsCycleWithinTheirValuesAndKeepTheirNames) {
    Brush b;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back(brushOrientationName(b.orientation));
        b.cycleOrientation();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"horizontal_xz", "vertical_xy", "vertical_yz", "auto_face",
                                               "horizontal_xz"}));
    b.orientation = static_cast<BrushOrientation>(7);
    b.cycleOrientation();
    EXPECT_EQ(static_cast<int>(b.orientation), 7);
    EXPECT_STREQ(brushOrientationName(b.orientation), "unknown");
    b.orientation = BrushOrientation::AutoFace;
    EXPECT_TRUE(b.isAutoFace());

    EXPECT_STREQ(brushShapeName(b.shape), "plane");
    b.toggleShape();
    EXPECT_STREQ(brushShapeName(b.shape), "cube");
    b.toggleShape();
    EXPECT_EQ(b.shape, BrushShape::Plane);
    b.shape = static_cast<BrushShape>(2);
    b.toggleShape();
    EXPECT_STREQ(brushShapeName(b.shape), "unknown");

    // Shrinking stops at 0 and growing stops at maxRadius, which the last shrink shows to be 5.
    b.shrink();
    EXPECT_EQ(b.radius, 0);
    for (int i = 0; i < 7; ++i) {
        b.grow();
    }
    EXPECT_EQ(b.radius, Brush::maxRadius);
    b.shrink();
    EXPECT_EQ(b.radius, 4);
}

} // namespace
