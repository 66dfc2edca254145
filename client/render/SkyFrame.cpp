/*
 * Turns the sky environment, camera and clouds into the values the sky renderer sets as uniforms.
 * These are a translation-free matrix, sun and moon parameters, per-pass cloud lighting and the
 * placement of each in-reach cloud. Each function depends only on its arguments.
 */
#include "client/render/SkyFrame.h"

#include <algorithm>
#include <numbers>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace Mossgrid::Client {

glm::mat4 skyProjectionView(const glm::mat4& projection, const glm::mat4& view) {
    glm::mat4 rotation = view;
    // Replacing the fourth column drops the view's translation and keeps its rotation.
    rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return projection * rotation;
}

bool isSkyVisible(float visibility) {
    return visibility > skyVisibilityThreshold;
}

std::array<CelestialBody, 2> celestialBodies(const SkyEnvironment& env) {
    return {{
        {env.sunPosition, env.sunVisibility, sunPointSize, false, env.lunarPhase},
        {env.moonPosition, env.moonVisibility, moonPointSize, true, env.lunarPhase},
    }};
}

CloudPassUniforms cloudPassUniforms(const SkyEnvironment& env, const glm::mat4& view,
                                    const glm::vec3& cameraPosition) {
    const glm::mat4 inverse = glm::inverse(view);
    CloudPassUniforms uniforms;
    uniforms.cameraRight = glm::vec3(inverse[0]);
    uniforms.cameraUp = glm::vec3(inverse[1]);
    uniforms.cameraPos = cameraPosition;
    // The floor of 0.16 keeps clouds from going black on dark nights.
    uniforms.lightLevel = std::clamp(env.ambientLight + env.sunLight + env.verticalAmbientLight, 0.16f, 1.0f);
    uniforms.fogColor = env.fogColor;
    return uniforms;
}

std::optional<CloudDraw> cloudDraw(const Net::CloudState& cloud, const glm::vec3& cameraPosition) {
    const float dx = cameraPosition.x - cloud.x;
    const float dz = cameraPosition.z - cloud.z;
    const float reach = cloud.radius + cloudReach;
    // Squared distances avoid a square root. Example: a cloud of radius 80 is drawn until its
    // centre is 400 blocks away horizontally.
    if (dx * dx + dz * dz > reach * reach) {
        return std::nullopt;
    }
    // r lies in [0, 1), so the altitude is in [72, 82) and the rotation in [0, 2 pi). Example: id
    // 1000 gives r = 3/997.
    const float r = static_cast<float>(cloud.cloudId % 997) / 997.0f;
    CloudDraw draw;
    draw.center = glm::vec3(cloud.x, 72.0f + 10.0f * r, cloud.z);
    draw.radius = cloud.radius;
    draw.rotation = 2.0f * std::numbers::pi_v<float> * r;
    draw.strength = std::clamp(cloud.strength, 0.0f, 1.0f);
    return draw;
}

} // namespace Mossgrid::Client
