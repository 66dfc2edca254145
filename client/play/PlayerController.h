#pragma once

#include "core/Box.h"
#include "core/Player.h"
#include "util/Logger.h"

#include <cstdint>
#include <functional>

namespace Mossgrid::Client {

// Turns the movement keys into the local player's movement state: the pressed
// keys as a Net::MovementFlags word (sent to a server as input), the walking
// directions derived from the camera, and a vertical speed for flying and
// swimming. In an offline game update() also sets the player's speed, which
// the world engine then applies.
//
// Main thread only. In an offline game the engine thread moves the same
// player, so onKey and update are called with the world mutex held.
class PlayerController {
public:
    // Seconds of the window system's timer; only the double tap of Space reads it.
    using Clock = std::function<double()>;

    static constexpr float walkingSpeed = 12.0f;
    static constexpr float sprintSpeed = 20.0f;
    static constexpr float waterSpeed = 5.0f;
    static constexpr float jumpSpeed = 10.0f;
    static constexpr float flySpeed = 12.0f;
    static constexpr double doubleTapWindow = 0.35;
    // Squared length below which a vector counts as zero.
    static constexpr float changeThreshold = 1e-10f;

    // The player is not owned and must outlive the controller.
    PlayerController(Vennick::Logger& logger, Player* player, Clock clock);

    // A key event with the window system's codes and actions (release 0,
    // press 1, repeat 2). Only W, A, S, D, Space and Left Shift act; the
    // directions are recomputed after every call.
    void onKey(int key, int scancode, int action, int mods);

    // Takes the camera's view direction and up vector; non-finite vectors
    // are ignored. The directions follow at the next key or update.
    void setCamera(const Gl::Vector& front, const Gl::Vector& up);

    void updateMovementState();
    // Sets the player's speed from the directions and flags; logs the new
    // speed at the detail level when it changes.
    void applyMovementVectors();
    // Once per offline frame. The player keeps the speed the physics gives it
    // while in the air: there is no air control.
    void update(double now);

    // Keyboard focus left the game: only the flying bit stays.
    void clearMovementInput();

    std::uint32_t flags() const { return m_flags; }
    float verticalSpeed() const { return m_verticalSpeed; }
    const Gl::Vector& moveForward() const { return m_moveForward; }
    const Gl::Vector& moveStrafe() const { return m_moveStrafe; }
    const Gl::Vector& front() const { return m_front; }
    const Gl::Vector& up() const { return m_up; }

private:
    void onSpace(int action);
    void onLeftShift(int action);

    Vennick::LoggerContext m_logContext;
    Player* m_player;
    Clock m_clock;
    Gl::Vector m_front;
    Gl::Vector m_up;
    Gl::Vector m_moveForward;
    Gl::Vector m_moveStrafe;
    std::uint32_t m_flags = 0;
    float m_verticalSpeed = 0.0f;
    // Time of the last single Space press; negative when there is none.
    double m_lastSpacePressTime = -1.0;
};

} // namespace Mossgrid::Client
