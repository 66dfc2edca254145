#pragma once

// Other players drawn as blocky figures: every avatar is a list of boxes (the
// unit cube scaled, turned and placed), chosen and coloured by the player's
// appearance codes and posed by its motion. Worked out without OpenGL; the
// player renderer uploads the boxes and draws them in one instanced call.

#include "client/render/AvatarPose.h"
#include "client/render/VertexAttribute.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Mossgrid::Client {

// One box of an avatar; the per-instance layout of the player renderer's
// instance buffer (76 bytes).
struct AvatarPartInstance {
    glm::mat4 model{1.0f};
    glm::vec3 color{0.0f};
};

static_assert(sizeof(AvatarPartInstance) == 76 && offsetof(AvatarPartInstance, color) == 64);

// The colour of an appearance code; a code beyond a table takes its last
// entry. Clothing serves shirt, pants and shoes.
glm::vec3 clothingColor(std::uint8_t code);
glm::vec3 hairColor(std::uint8_t code);
glm::vec3 skinColor(std::uint8_t code);

// base x translate(pivot) x rotateX(angle) x translate(0, -2, 0) x scale(size):
// a limb hanging from its pivot, swung about the local x axis (a positive
// angle turns y toward z).
glm::mat4 composePartTransform(const glm::mat4& base, const glm::vec3& pivot, const glm::vec3& size,
                               float angle);

// The limb swing in radians: a slow idle sway below 0.1 blocks/s of
// horizontal speed, a walk swing up to 16, a run swing above.
float avatarSwing(float horizontalSpeed, float walkPhase);

// Angles of the legs (the leg at -x turns by +legs, the one at +x by -legs)
// and of each arm.
struct LimbAngles {
    float legs = 0.0f;
    float armMinusX = 0.0f;
    float armPlusX = 0.0f;
};

LimbAngles avatarLimbAngles(const AvatarPose& pose);

// The body frame: placed and turned by the pose, leaning forward while flying
// faster than 0.1, squashed toward the feet after a landing.
glm::mat4 avatarBodyFrame(const AvatarPose& pose);

// Appends the avatar's 9 to 16 boxes to instances: torso, legs, shoes, arms,
// head (nodding with the look pitch, up for a positive one), then the hair,
// face, accessory and emblem pieces of its codes. Codes outside their lists
// never fail: colours take the last table entry, an unknown hair style is
// short hair, an unknown face the default eyes, and an unknown accessory or
// emblem adds nothing.
void buildAvatar(const AvatarPose& pose, std::vector<AvatarPartInstance>& instances);

// Vertex array of the player renderer: the unit cube's position and normal
// (24-byte vertices) from the mesh buffer, the boxes from the instance buffer.
inline constexpr std::array<VertexAttribute, 2> avatarMeshLayout = {{
    {0, 3, 0, 24, 0},
    {6, 3, 12, 24, 0},
}};
inline constexpr std::array<VertexAttribute, 5> avatarInstanceLayout = {{
    {1, 4, 0, sizeof(AvatarPartInstance), 1},
    {2, 4, 16, sizeof(AvatarPartInstance), 1},
    {3, 4, 32, sizeof(AvatarPartInstance), 1},
    {4, 4, 48, sizeof(AvatarPartInstance), 1},
    {5, 3, offsetof(AvatarPartInstance, color), sizeof(AvatarPartInstance), 1},
}};
inline constexpr std::size_t avatarMeshVertexCount = 36;

inline constexpr std::string_view playerVertexShaderFile = "player-vertex.glsl";
inline constexpr std::string_view playerFragmentShaderFile = "player-fragment.glsl";

} // namespace Mossgrid::Client
