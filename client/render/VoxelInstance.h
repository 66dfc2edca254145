#pragma once

#include <array>
#include <cstddef>

namespace Mossgrid::Client {

// One block drawn as an instance of the unit cube. Uploaded to the GPU as it
// is, so the layout (13 floats, no padding) is part of the vertex format.
struct VoxelInstance {
    std::array<float, 3> position{};      // block coordinates; the cube is centred there
    std::array<float, 3> color{};         // RGB
    std::array<float, 4> cornerHeights{}; // top at (-x,-z), (+x,-z), (+x,+z), (-x,+z), fraction of a block
    float opacity = 1.0f;
    float hiddenFaces = 0.0f;     // bit mask 0..63: -x, +x, -y, +y, -z, +z
    float horizontalScale = 1.0f; // x and z extent about the centre

    friend bool operator==(const VoxelInstance&, const VoxelInstance&) = default;
};

static_assert(sizeof(VoxelInstance) == 52);
static_assert(offsetof(VoxelInstance, position) == 0);
static_assert(offsetof(VoxelInstance, color) == 12);
static_assert(offsetof(VoxelInstance, cornerHeights) == 24);
static_assert(offsetof(VoxelInstance, opacity) == 40);
static_assert(offsetof(VoxelInstance, hiddenFaces) == 44);
static_assert(offsetof(VoxelInstance, horizontalScale) == 48);

// Bits of VoxelInstance::hiddenFaces.
namespace Face {
inline constexpr unsigned negX = 1u << 0;
inline constexpr unsigned posX = 1u << 1;
inline constexpr unsigned negY = 1u << 2;
inline constexpr unsigned posY = 1u << 3;
inline constexpr unsigned negZ = 1u << 4;
inline constexpr unsigned posZ = 1u << 5;
inline constexpr unsigned all = 63u;
} // namespace Face

} // namespace Mossgrid::Client
