#include "core/Box.h"

#include <gtest/gtest.h>

#include <sstream>

using Gl::Box;
using Gl::Point;
using Gl::Vector;

namespace {

const Box unit{{0, 0, 0}, {1, 1, 1}};

template <typename T> std::string printed(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

} // namespace

TEST(Box, PointContainmentIsHalfOpen) {
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{-0.5f, -0.5f, -0.5f}, true},                        // every min face belongs to the box
        {{0.49f, 0.49f, 0.49f}, true}, {{0.5f, 0, 0}, false}, // max faces do not
        {{0, 0.5f, 0}, false},         {{0, 0, 0.5f}, false},
        {{-0.51f, 0, 0}, false},       {{0, 0, -0.51f}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.isInside(unit), c.inside) << printed(c.p);
    }
    // A flat box holds nothing on its flat axis, not even its own centre.
    EXPECT_FALSE((Point{0, 0, 0}.isInside(Box{{0, 0, 0}, {1, 0, 1}})));
}

TEST(Box, IntersectionIsAsymmetricAtTouchingFaces) {
    const Box right{{1, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(unit.intersects(right));  // touches at unit's max face
    EXPECT_FALSE(right.intersects(unit)); // touches at right's min face

    const Box above{{0, 1, 0}, {1, 1, 1}};
    EXPECT_TRUE(unit.intersects(above));
    EXPECT_FALSE(above.intersects(unit));

    // Entirely on the negative x side, y and z overlapping.
    const Box left{{-2, 0.2f, 0.2f}, {1, 1, 1}};
    EXPECT_FALSE(left.intersects(unit));
    EXPECT_FALSE(unit.intersects(left));

    const Box overlapping{{0.3f, -0.3f, 0.3f}, {1, 1, 1}};
    EXPECT_TRUE(unit.intersects(overlapping));
    EXPECT_TRUE(overlapping.intersects(unit));
}

TEST(Box, BoxInsideBoxExcludesTheMaximumFaces) {
    EXPECT_FALSE(unit.isInside(unit));
    EXPECT_TRUE(unit.isInside(Box{{0, 0, 0}, {1.5f, 1.5f, 1.5f}}));
    // Sharing only the min faces is still inside.
    EXPECT_TRUE((Box{{-0.25f, -0.25f, -0.25f}, {0.5f, 0.5f, 0.5f}}.isInside(unit)));
    // Reaching the max face on one axis is not.
    EXPECT_FALSE((Box{{0, 0, 0.25f}, {0.5f, 0.5f, 0.5f}}.isInside(unit)));
}

TEST(Box, PrintsInBracketedForm) {
    EXPECT_EQ(printed(Box{{0, 0, 0}, {2, 10, 2}}), "[center: [0, 0, 0] size: [2, 10, 2]]");
    EXPECT_EQ(printed(Point{1.5f, -20, 0.125f}), "[1.5, -20, 0.125]");
    EXPECT_EQ(printed(Vector{0, -0.5f, 1234567.0f}), "[0, -0.5, 1.23457e+06]");
}

TEST(Box, PointAndVectorArithmetic) {
    const Point p{1, 2, 3};
    const Vector v{0.5f, -1, 2};
    EXPECT_EQ(p + v * 2.0f, (Point{2, 0, 7}));
    EXPECT_EQ(p - v, (Point{0.5f, 3, 1}));
    EXPECT_EQ((Point{2, 0, 7}) - p, (Vector{1, -2, 4}));
}
