#pragma once

// One remote player's pose for the avatar renderer, as the interpolation of
// its samples gives it for this frame.

#include "core/PlayerProfile.h"

#include <cstdint>

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

struct AvatarPose {
    std::uint32_t playerId = 0;
    glm::vec3 position{0.0f}; // centre of the player's 2 x 10 x 2 box, in blocks
    glm::vec3 velocity{0.0f}; // blocks per second
    float yaw = 0.0f;         // degrees
    float pitch = 0.0f;       // degrees
    std::uint32_t flags = 0;  // object-update flags: bit 0 on a surface, bit 1 flying
    float walkPhase = 0.0f;   // swing phase in radians
    float squash = 0.0f;      // landing squash, 0 (none) to 1
    PlayerAppearance appearance;
};

} // namespace Mossgrid::Client
