/*
 * Checks that makeCubeMesh lays out a unit cube centred on the origin as six faces of six
 * vertices, in the order -z, +z, -x, +x, -y, +y. Each face is two triangles over four corners. The
 * face lies on the plane at ±0.5 along its normal, and every vertex carries that normal.
 */
#include "client/render/CubeMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using namespace Mossgrid::Client;

TEST(CubeMesh, SixFacesInOrderWithTheirVertexOrder) {
    const auto mesh = makeCubeMesh();
    using V = std::array<float, 3>;
    struct FaceCase {
        V normal;
        V first;
        V third;
    };
    // -z, +z, -x, +x, -y, +y; the first and third vertex fix each face's order.
    const FaceCase faces[] = {
        {{0, 0, -1}, {-.5f, -.5f, -.5f}, {.5f, .5f, -.5f}}, {{0, 0, 1}, {-.5f, -.5f, .5f}, {.5f, .5f, .5f}},
        {{-1, 0, 0}, {-.5f, .5f, .5f}, {-.5f, -.5f, -.5f}}, {{1, 0, 0}, {.5f, .5f, .5f}, {.5f, -.5f, -.5f}},
        {{0, -1, 0}, {-.5f, -.5f, -.5f}, {.5f, -.5f, .5f}}, {{0, 1, 0}, {-.5f, .5f, -.5f}, {.5f, .5f, .5f}},
    };
    for (std::size_t f = 0; f < 6; ++f) {
        // Face f takes vertices f × 6 up to f × 6 + 5.
        const CubeVertex* v = &mesh[f * 6];
        EXPECT_EQ(v[0].position, faces[f].first) << "face " << f;
        EXPECT_EQ(v[2].position, faces[f].third) << "face " << f;
        // Two triangles: 0-1-2 and 2-4-0 over the face's four corners.
        EXPECT_EQ(v[3].position, v[2].position);
        EXPECT_EQ(v[5].position, v[0].position);
        // Two triangles that share two corners have exactly four distinct positions.
        std::set<V> corners;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].normal, faces[f].normal) << "face " << f;
            for (int axis = 0; axis < 3; ++axis) {
                // Only the axis where the normal is nonzero is fixed; the other two vary across
                // the corners.
                if (faces[f].normal[axis] != 0.0f) {
                    EXPECT_EQ(v[i].position[axis], 0.5f * faces[f].normal[axis]); // on the face's plane
                }
            }
            corners.insert(v[i].position);
        }
        EXPECT_EQ(corners.size(), 4u) << "face " << f;
    }
}
