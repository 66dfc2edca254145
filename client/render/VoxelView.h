#pragma once

#include "core/Box.h"
#include "core/GridItemPos.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

// How far the world is drawn, in grid items around the player: the release
// visibility radius or, with fog, 1.15 times the fog's end (so that nothing
// pops in before the fog hides it), whichever is larger; at least 1.
// Non-finite or absurd values cannot overflow it: a NaN fog end counts as no
// fog and the result stops at a million grid items.
std::int32_t voxelRadius(std::int32_t visibilityRadiusRelease, bool fogEnabled, double fogEnd,
                         std::int32_t gridItemSize);

// The camera of a frame as the voxel pass sees it.
struct VoxelCameraInput {
    Gl::Point position;
    Gl::Vector front;
    Gl::Vector up;
    float fovDegrees = 45.0f;
    float aspectRatio = 1.0f;
};

struct VoxelFrameView {
    glm::mat4 projection{1.0f}; // perspective, near 0.01, far 1000
    glm::mat4 view{1.0f};       // look-at from the camera along its front
    glm::mat4 projectionView{1.0f};
    GridItemPos centre; // grid item of the player's block
};

bool isFinite(const Gl::Point& p);
bool isFinite(const Gl::Vector& v);

// The grid item holding the block nearest to the player (coordinates rounded
// half away from zero), by the grid's mapping extended beyond the world and
// clamped to 32 bits. Nothing for a non-finite position, which no integer
// conversion may see.
std::optional<GridItemPos> viewCentre(const World& world, const Gl::Point& player);

// The matrices and the centre of a world pass, or nothing when a camera or
// player coordinate (or the field of view or aspect ratio) is not finite:
// the frame then leaves the world pass out.
std::optional<VoxelFrameView> voxelFrameView(const World& world, const VoxelCameraInput& camera,
                                             const Gl::Point& player);

} // namespace Mossgrid::Client
