/*
 * Turns a frame's camera and player into what a world pass needs: the draw radius in grid items,
 * the grid item at the player, and the projection and view matrices. Every float is checked for
 * finiteness before any integer conversion. Rounding and clamping keep positions far outside the
 * world within 32 bits.
 */
#include "client/render/VoxelView.h"

#include "core/World.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mossgrid::Client {

namespace {

constexpr double radiusLimit = 1'000'000.0;
constexpr float radiansPerDegree = 0.017453292f;
constexpr float nearPlane = 0.01f;
constexpr float farPlane = 1000.0f;

// Nearest integer, halves away from zero, clamped to 32 bits. v is finite.
std::int64_t nearestBlock(float v) {
    const double r = std::round(static_cast<double>(v));
    const double lo = std::numeric_limits<std::int32_t>::min();
    const double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::clamp(r, lo, hi));
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

glm::vec3 vec(const Gl::Point& p) {
    return {p.x, p.y, p.z};
}
glm::vec3 vec(const Gl::Vector& v) {
    return {v.x, v.y, v.z};
}

} // namespace

std::int32_t voxelRadius(std::int32_t visibilityRadiusRelease, bool fogEnabled, double fogEnd,
                         std::int32_t gridItemSize) {
    const double r = visibilityRadiusRelease;
    double f = 0.0;
    // An infinite fog end passes this test, gives an infinite f and is then stopped by
    // radiusLimit.
    if (fogEnabled && !std::isnan(fogEnd)) {
        f = std::ceil(1.15 * fogEnd);
    }
    // A size of zero or below counts as 1, so the division below never divides by zero.
    const double size = gridItemSize > 0 ? gridItemSize : 1;
    const double radius = std::ceil(std::max(r, f) / size);
    // Both inputs zero give 0, raised here to 1.
    return static_cast<std::int32_t>(std::clamp(radius, 1.0, radiusLimit));
}

bool isFinite(const Gl::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool isFinite(const Gl::Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::optional<GridItemPos> viewCentre(const World& world, const Gl::Point& player) {
    if (!isFinite(player)) {
        return std::nullopt;
    }
    const GridConfig& c = world.getGridConfig();
    const std::int64_t half = c.halfWidth();
    // Integer division as the grid's own mapping does it, in 64 bits.
    return GridItemPos(clamp32((nearestBlock(player.x) + half) / c.itemSize),
                       clamp32((nearestBlock(player.y) - world.getYOffset()) / c.itemHeight),
                       clamp32((nearestBlock(player.z) + half) / c.itemSize));
}

std::optional<VoxelFrameView> voxelFrameView(const World& world, const VoxelCameraInput& camera,
                                             const Gl::Point& player) {
    // The field of view and aspect ratio are checked too, because NaN there would poison both
    // matrices.
    if (!isFinite(camera.position) || !isFinite(camera.front) || !isFinite(camera.up) ||
        !std::isfinite(camera.fovDegrees) || !std::isfinite(camera.aspectRatio)) {
        return std::nullopt;
    }
    const std::optional<GridItemPos> centre = viewCentre(world, player);
    if (!centre) {
        return std::nullopt;
    }
    VoxelFrameView v;
    // Field of view in degrees, converted to radians for glm.
    v.projection =
        glm::perspective(camera.fovDegrees * radiansPerDegree, camera.aspectRatio, nearPlane, farPlane);
    v.view = glm::lookAt(vec(camera.position), vec(camera.position) + vec(camera.front), vec(camera.up));
    v.projectionView = v.projection * v.view;
    v.centre = *centre;
    return v;
}

} // namespace Mossgrid::Client
