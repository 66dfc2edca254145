#pragma once

// Falling rain as a fixed pool of drops kept around the camera, only where
// the server's clouds rain. The pool is simulated here without OpenGL; the
// rain renderer uploads the frame's live drops and draws them in one
// instanced call.

#include "client/render/VertexAttribute.h"
#include "core/World.h"
#include "net/EnvironmentMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace Mossgrid::Client {

struct RainDrop {
    glm::vec3 position{0.0f}; // world position in blocks
    float lengthScale = 1.0f; // fixed at spawn
    float alpha = 1.0f;       // fixed at spawn
    bool alive = false;
};

// One live drop of the frame; the per-instance layout of the rain
// renderer's instance buffer (20 bytes).
struct RainInstance {
    glm::vec3 position{0.0f};
    float lengthScale = 1.0f;
    float alpha = 1.0f;
};

static_assert(sizeof(RainInstance) == 20 && offsetof(RainInstance, lengthScale) == 12 &&
              offsetof(RainInstance, alpha) == 16);

inline constexpr std::size_t rainPoolSize = 1400;
inline constexpr std::uint32_t rainSeed = 2026;
inline constexpr int rainSpawnAttempts = 32;
// Drops are spawned within this many blocks of the camera (each way,
// horizontally), and rain is looked for this far beyond a cloud's edge.
inline constexpr float rainSpawnReach = 48.0f;
inline constexpr float rainFallSpeed = 28.0f;    // blocks per second
inline constexpr float rainWindShare = 0.18f;    // of the wind's speed
inline constexpr double rainMaxFrameTime = 0.05; // seconds

// The drop template: twelve (x, y, z) corners, two quads of two triangles,
// x across the drop (-1, 1), y along it (0, 1), z the quad (0 or 1).
// clang-format off
inline constexpr std::array<float, 36> rainDropTemplate = {
    -1.0f, 0.0f, 0.0f,   1.0f, 0.0f, 0.0f,   1.0f, 1.0f, 0.0f,
    -1.0f, 0.0f, 0.0f,   1.0f, 1.0f, 0.0f,  -1.0f, 1.0f, 0.0f,
    -1.0f, 0.0f, 1.0f,   1.0f, 0.0f, 1.0f,   1.0f, 1.0f, 1.0f,
    -1.0f, 0.0f, 1.0f,   1.0f, 1.0f, 1.0f,  -1.0f, 1.0f, 1.0f,
};
// clang-format on
inline constexpr std::size_t rainTemplateVertexCount = 12;

// The rain program's "dropWidth" for the frame's rain strength.
float rainDropWidth(float strength);

class RainPool {
public:
    // rainPoolSize dead drops and the generator seeded with rainSeed.
    RainPool();

    // One frame: with E the heaviest rain of the clouds within 48 blocks of
    // reaching the camera (at most 1), kills every drop and returns 0 when E
    // is 0 (the generator is not touched). Otherwise keeps the first
    // 1400 x (0.9 E^2 + 0.1 E) drops alive, spawning the dead ones, lets them
    // fall and drift for the frame time (clamped to [0, 0.05] s), respawns
    // those that hit a block, fell or drifted out of range or left the rain,
    // and collects the others into instances(). Returns E.
    float step(const Net::WeatherUpdate& weather, const World& world, const glm::vec3& camera,
               double frameTime);

    // Places the drop at a point under a raining cloud within 48 blocks of the
    // camera (horizontally), 32 to 96 blocks above it, making up to 32
    // attempts of two draws each (x, then z). Returns whether it did; the
    // drop's alive flag says the same.
    bool spawnDrops(RainDrop& drop, const Net::WeatherUpdate& weather, const glm::vec3& camera);

    const std::vector<RainDrop>& drops() const { return m_drops; }
    // The live drops of the last step, in pool order.
    const std::vector<RainInstance>& instances() const { return m_instances; }

private:
    bool mustRespawn(const RainDrop& drop, const Net::WeatherUpdate& weather, const World& world,
                     const glm::vec3& camera) const;

    std::vector<RainDrop> m_drops;
    std::vector<RainInstance> m_instances;
    std::mt19937 m_rng;
};

// Vertex array of the rain renderer: the template corners, then one live
// drop per instance.
inline constexpr std::array<VertexAttribute, 1> rainTemplateLayout = {{{0, 3, 0, 3 * sizeof(float), 0}}};
inline constexpr std::array<VertexAttribute, 3> rainInstanceLayout = {{
    {1, 3, offsetof(RainInstance, position), sizeof(RainInstance), 1},
    {2, 1, offsetof(RainInstance, lengthScale), sizeof(RainInstance), 1},
    {3, 1, offsetof(RainInstance, alpha), sizeof(RainInstance), 1},
}};

inline constexpr std::string_view rainVertexShaderFile = "rain-vertex.glsl";
inline constexpr std::string_view rainFragmentShaderFile = "rain-fragment.glsl";

} // namespace Mossgrid::Client
