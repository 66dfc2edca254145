#pragma once

// What the sky pass draws in one frame, worked out without OpenGL: the
// matrices, which bodies show, and the uniforms of every cloud within reach.
// The sky renderer turns these into uniforms and draw calls.

#include "client/render/SkyEnvironment.h"
#include "net/EnvironmentMessages.h"

#include <array>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Mossgrid::Client {

// Stars, sun and moon at or below this visibility are not drawn.
inline constexpr float skyVisibilityThreshold = 0.001f;
inline constexpr float sunPointSize = 173.0f;
inline constexpr float moonPointSize = 92.0f;
// A cloud whose centre lies farther than its radius plus this many blocks
// (horizontally) is not drawn.
inline constexpr float cloudReach = 320.0f;

// projection x view without the view's translation: things drawn with it stay
// at infinity however the camera moves.
glm::mat4 skyProjectionView(const glm::mat4& projection, const glm::mat4& view);

bool isSkyVisible(float visibility);

// The uniforms of one sun or moon sprite ("visibility", "pointSize", "moon",
// "lunarPhase", "elevation") and the position streamed for it.
struct CelestialBody {
    glm::vec3 position{0.0f};
    float visibility = 0.0f;
    float pointSize = 0.0f;
    bool moon = false;
    float lunarPhase = 0.0f;
    float elevation() const { return position.y; }
};

// The sun, then the moon; drawn each when isSkyVisible(visibility).
std::array<CelestialBody, 2> celestialBodies(const SkyEnvironment& env);

// The cloud program's uniforms shared by every cloud of a frame.
struct CloudPassUniforms {
    glm::vec3 cameraRight{0.0f}; // first column of the inverse view
    glm::vec3 cameraUp{0.0f};    // second column of the inverse view
    glm::vec3 cameraPos{0.0f};
    float lightLevel = 0.0f;
    glm::vec3 fogColor{0.0f};
};

CloudPassUniforms cloudPassUniforms(const SkyEnvironment& env, const glm::mat4& view,
                                    const glm::vec3& cameraPosition);

// One cloud's uniforms. Altitude and rotation follow from the cloud's id, so
// a cloud looks the same in every frame.
struct CloudDraw {
    glm::vec3 center{0.0f};
    float radius = 0.0f;
    float rotation = 0.0f; // radians
    float strength = 0.0f; // clamped to [0, 1]
};

// Nothing for a cloud out of reach of the camera.
std::optional<CloudDraw> cloudDraw(const Net::CloudState& cloud, const glm::vec3& cameraPosition);

} // namespace Mossgrid::Client
