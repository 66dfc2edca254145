#pragma once

#include <array>

namespace Mossgrid::Client {

struct CubeVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
};

static_assert(sizeof(CubeVertex) == 24);

// The unit cube centred at the origin as 36 vertices, two triangles per face,
// faces in the order -z, +z, -x, +x, -y, +y. The winding differs between
// faces, so it is drawn without face culling; the shaders tell faces apart by
// their normals.
std::array<CubeVertex, 36> makeCubeMesh();

} // namespace Mossgrid::Client
