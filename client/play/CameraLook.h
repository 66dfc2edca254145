#pragma once

#include "core/Box.h"

namespace Mossgrid::Client {

// The view angles of the local camera and the mouse look that turns them.
// Yaw is never wrapped (turning on and on goes far beyond 360 degrees); pitch
// stays within [minPitch, maxPitch]. Angles that are not finite, or that a
// turn would make infinite, are ignored one by one, so that neither the
// agent's numbers nor a wild cursor can break the view.
class CameraLook {
public:
    static constexpr float degreesPerPixel = 0.2f;
    static constexpr float minPitch = -70.0f;
    static constexpr float maxPitch = 70.0f;

    float yaw() const { return m_yaw; }
    float pitch() const { return m_pitch; }
    // The unit view direction of the current angles.
    const Gl::Vector& front() const { return m_front; }

    // Called on every change of cursor capture: the next cursor event only
    // records its position, so the view does not jump.
    void requestCursorReset() { m_resetPending = true; }
    bool cursorResetPending() const { return m_resetPending; }

    // Mouse look for one cursor event, to be called only in a game with the
    // cursor captured. Moving the mouse up looks up. Afterwards the player
    // controller takes front() (setCamera). Non-finite positions are ignored.
    void onCursorPos(double x, double y);

    // The agent's look: by a difference, or to absolute angles.
    void turn(float deltaYaw, float deltaPitch);
    void setAngles(float yaw, float pitch);

private:
    void apply(float yaw, float pitch);

    float m_yaw = -90.0f;
    float m_pitch = 0.0f;
    Gl::Vector m_front{0.0f, 0.0f, -1.0f};
    bool m_resetPending = true;
    double m_lastX = 0.0;
    double m_lastY = 0.0;
};

// normalise(cos yaw cos pitch, sin pitch, sin yaw cos pitch), angles in degrees.
Gl::Vector frontFromAngles(float yawDegrees, float pitchDegrees);

inline constexpr float minFov = 1.0f;
inline constexpr float maxFov = 179.0f;

// The field of view after a scroll by yOffset (up narrows), within
// [minFov, maxFov]; a non-finite offset leaves it as it is.
float zoomedFov(float fov, double yOffset);

} // namespace Mossgrid::Client
