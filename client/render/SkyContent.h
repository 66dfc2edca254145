#pragma once

// The fixed content of the sky: the star field and the puff shapes every
// cloud is drawn with, generated once from a fixed seed so that every client
// sees the same sky, and the vertex layouts the sky's GPU buffers hold them in.

#include "client/render/VertexAttribute.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Mossgrid::Client {

// One star; the vertex layout of the star buffer (20 bytes).
struct Star {
    float position[3] = {0.0f, 0.0f, 0.0f}; // on the unit sphere
    float brightness = 0.0f;
    float size = 0.0f; // point size in pixels
};

// One puff of a cloud, in units of the cloud's radius; the per-instance
// layout of the puff buffer (20 bytes).
struct CloudPuff {
    float offset[3] = {0.0f, 0.0f, 0.0f}; // within a disc of radius 0.82, a little above it
    float size = 0.0f;
    float shade = 0.0f;
};

static_assert(sizeof(Star) == 20 && offsetof(Star, brightness) == 12 && offsetof(Star, size) == 16);
static_assert(sizeof(CloudPuff) == 20 && offsetof(CloudPuff, size) == 12 && offsetof(CloudPuff, shade) == 16);

inline constexpr std::uint32_t skySeed = 4021;
inline constexpr std::size_t starCount = 900;
inline constexpr std::size_t cloudPuffCount = 120;

struct SkyContent {
    std::vector<Star> stars;
    std::vector<CloudPuff> cloudPuffs;
};

// The 900 stars, then the 120 puffs, from one generator seeded with skySeed.
SkyContent generateSkyContent();

// The billboard quad every puff is drawn as: two triangles, six (x, y) corners.
inline constexpr std::array<float, 12> cloudQuadCorners = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f,  1.0f,
                                                           -1.0f, -1.0f, 1.0f, 1.0f,  -1.0f, 1.0f};
inline constexpr std::size_t cloudQuadVertexCount = 6;

inline constexpr std::array<VertexAttribute, 3> starLayout = {{
    {0, 3, offsetof(Star, position), sizeof(Star), 0},
    {1, 1, offsetof(Star, brightness), sizeof(Star), 0},
    {2, 1, offsetof(Star, size), sizeof(Star), 0},
}};

// The position of the body being drawn, streamed per draw.
inline constexpr std::array<VertexAttribute, 1> celestialLayout = {{{0, 3, 0, 3 * sizeof(float), 0}}};

// The cloud vertex array takes its corners from the quad buffer and the
// puffs, one per instance, from the puff buffer.
inline constexpr std::array<VertexAttribute, 1> cloudQuadLayout = {{{0, 2, 0, 2 * sizeof(float), 0}}};
inline constexpr std::array<VertexAttribute, 3> cloudPuffLayout = {{
    {1, 3, offsetof(CloudPuff, offset), sizeof(CloudPuff), 1},
    {2, 1, offsetof(CloudPuff, size), sizeof(CloudPuff), 1},
    {3, 1, offsetof(CloudPuff, shade), sizeof(CloudPuff), 1},
}};

// Shader files of the sky's three programs, in the resources' shaders directory.
inline constexpr std::string_view starVertexShaderFile = "star-vertex.glsl";
inline constexpr std::string_view starFragmentShaderFile = "star-fragment.glsl";
inline constexpr std::string_view celestialVertexShaderFile = "celestial-vertex.glsl";
inline constexpr std::string_view celestialFragmentShaderFile = "celestial-fragment.glsl";
inline constexpr std::string_view cloudVertexShaderFile = "cloud-vertex.glsl";
inline constexpr std::string_view cloudFragmentShaderFile = "cloud-fragment.glsl";

} // namespace Mossgrid::Client
