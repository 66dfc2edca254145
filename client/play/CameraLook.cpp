/*
 * Holds the camera's yaw and pitch and its view direction. Cursor motion, relative turns and
 * absolute angles all pass through apply, so every change clamps the pitch and recomputes m_front
 * together. onCursorPos also remembers the last cursor position, which a pending reset replaces
 * with the current one.
 */
#include "client/play/CameraLook.h"

#include "client/play/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Mossgrid::Client {

void CameraLook::onCursorPos(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    // Because the last position becomes the current one, dx and dy are zero on this event.
    if (m_resetPending) {
        m_resetPending = false;
        m_lastX = x;
        m_lastY = y;
    }
    const auto dx = static_cast<float>(x - m_lastX);
    // Screen y grows downward, so moving the cursor up 10 pixels gives dy = 10 and adds 2 degrees
    // of pitch.
    const auto dy = static_cast<float>(m_lastY - y);
    m_lastX = x;
    m_lastY = y;
    apply(m_yaw + dx * degreesPerPixel, m_pitch + dy * degreesPerPixel);
}

void CameraLook::turn(float deltaYaw, float deltaPitch) {
    apply(m_yaw + deltaYaw, m_pitch + deltaPitch);
}

void CameraLook::setAngles(float yaw, float pitch) {
    apply(yaw, pitch);
}

void CameraLook::apply(float yaw, float pitch) {
    if (std::isfinite(yaw)) {
        m_yaw = yaw;
    }
    if (std::isfinite(pitch)) {
        // A pitch of 85 becomes 70.
        m_pitch = std::clamp(pitch, minPitch, maxPitch);
    }
    m_front = frontFromAngles(m_yaw, m_pitch);
}

Gl::Vector frontFromAngles(float yawDegrees, float pitchDegrees) {
    constexpr float toRadians = std::numbers::pi_v<float> / 180.0f;
    const float yaw = yawDegrees * toRadians;
    const float pitch = pitchDegrees * toRadians;
    return normalizedOrZero(
        {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)});
}

float zoomedFov(float fov, double yOffset) {
    if (!std::isfinite(yOffset)) {
        return fov;
    }
    return std::clamp(fov - static_cast<float>(yOffset), minFov, maxFov);
}

} // namespace Mossgrid::Client
