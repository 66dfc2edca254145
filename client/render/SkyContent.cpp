#include "client/render/SkyContent.h"

#include "util/UniformDraw.h"

#include <cmath>
#include <numbers>
#include <random>

namespace Mossgrid::Client {

namespace {

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

// Uniform on the unit sphere: a uniform height and a uniform angle around it.
Star drawStar(std::mt19937& generator) {
    const float y = drawFloatIn(generator, -1.0f, 1.0f);
    const float phi = twoPi * drawUnitFloat(generator);
    Star star;
    star.brightness = drawFloatIn(generator, 0.45f, 1.0f);
    star.size = drawFloatIn(generator, 1.0f, 3.2f);
    const float rest = 1.0f - y * y;
    const float r = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    star.position[0] = r * std::cos(phi);
    star.position[1] = y;
    star.position[2] = r * std::sin(phi);
    return star;
}

// Spread evenly over the disc (square root of the radius draw); larger and
// higher toward the middle, so that a cloud is a low dome.
CloudPuff drawCloudPuff(std::mt19937& generator) {
    const float r = 0.82f * std::sqrt(drawUnitFloat(generator));
    const float phi = twoPi * drawUnitFloat(generator);
    CloudPuff puff;
    puff.offset[0] = r * std::cos(phi);
    puff.offset[1] = 0.08f * (1.0f - r) + 0.015f + 0.045f * drawUnitFloat(generator);
    puff.offset[2] = r * std::sin(phi);
    puff.size = 0.035f * (1.0f - r) + 0.12f + 0.11f * drawUnitFloat(generator);
    puff.shade = drawFloatIn(generator, 0.82f, 1.0f);
    return puff;
}

} // namespace

SkyContent generateSkyContent() {
    std::mt19937 generator(skySeed);
    SkyContent content;
    content.stars.reserve(starCount);
    for (std::size_t i = 0; i < starCount; ++i) {
        content.stars.push_back(drawStar(generator));
    }
    content.cloudPuffs.reserve(cloudPuffCount);
    for (std::size_t i = 0; i < cloudPuffCount; ++i) {
        content.cloudPuffs.push_back(drawCloudPuff(generator));
    }
    return content;
}

} // namespace Mossgrid::Client
