/*
 * Builds the unit cube's vertex list from a fixed table of six faces, copying each corner with its
 * face's normal.
 */
#include "client/render/CubeMesh.h"

namespace Mossgrid::Client {

std::array<CubeVertex, 36> makeCubeMesh() {
    constexpr float h = 0.5f;
    using V = std::array<float, 3>;
    struct FaceSpec {
        V normal;
        std::array<V, 6> corners;
    };
    // Each face lists two triangles that share a diagonal: the third and fourth corners are the
    // same point, and so are the first and sixth.
    static constexpr std::array<FaceSpec, 6> faces{{
        {{0, 0, -1}, {{{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, -h}}}},
        {{0, 0, 1}, {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}}}},
        {{-1, 0, 0}, {{{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}}}},
        {{1, 0, 0}, {{{h, h, h}, {h, h, -h}, {h, -h, -h}, {h, -h, -h}, {h, -h, h}, {h, h, h}}}},
        {{0, -1, 0}, {{{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {h, -h, h}, {-h, -h, h}, {-h, -h, -h}}}},
        {{0, 1, 0}, {{{-h, h, -h}, {h, h, -h}, {h, h, h}, {h, h, h}, {-h, h, h}, {-h, h, -h}}}},
    }};

    std::array<CubeVertex, 36> out{};
    std::size_t i = 0;
    for (const FaceSpec& f : faces) {
        for (const V& c : f.corners) {
            // All six vertices of a face carry the same normal, so each face shades flat.
            out[i++] = CubeVertex{c, f.normal};
        }
    }
    return out;
}

} // namespace Mossgrid::Client
