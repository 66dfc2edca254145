/*
 * Keeps the local player's movement flags from key events and turns them, with the camera vectors,
 * into walking directions and, per offline frame, into the player's speed. A key event goes
 * through onKey, and through onSpace or onLeftShift for those keys, then updateMovementState.
 * update calls updateMovementState, then applyMovementVectors only when the player is on a
 * surface, flying or in water. The player's inWater, flying, onSurface and speed are read afresh
 * on every call.
 */
#include "client/play/PlayerController.h"

#include "client/play/VectorMath.h"
#include "net/WorldMessages.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace Mossgrid::Client {

namespace {

using Flags = Net::MovementFlags;

// This is true when any of the bits is set, so has(flags, Left | Right) means either key.
bool has(std::uint32_t flags, std::uint32_t bits) {
    return (flags & bits) != 0;
}

} // namespace

PlayerController::PlayerController(Vennick::Logger& logger, Player* player, Clock clock)
    : m_logContext{&logger, "PlayerController"}, m_player(player), m_clock(std::move(clock)) {}

void PlayerController::onKey(int key, int /*scancode*/, int action, int /*mods*/) {
    // Auto-repeat of a held key carries no new intent.
    if (action != GLFW_REPEAT) {
        const bool press = action == GLFW_PRESS;
        switch (key) {
        case GLFW_KEY_SPACE:
            onSpace(action);
            break;
        case GLFW_KEY_LEFT_SHIFT:
            onLeftShift(action);
            break;
        // Releasing one key of a pair stops that axis altogether.
        case GLFW_KEY_A:
            // Holding A and D sets both bits, and Left wins in updateMovementState. Releasing D
            // then clears both bits, so the player stops even though A is still held.
            m_flags = press ? m_flags | Flags::Left : m_flags & ~(Flags::Left | Flags::Right);
            break;
        case GLFW_KEY_D:
            m_flags = press ? m_flags | Flags::Right : m_flags & ~(Flags::Left | Flags::Right);
            break;
        case GLFW_KEY_W:
            m_flags = press ? m_flags | Flags::Forward : m_flags & ~(Flags::Forward | Flags::Backward);
            break;
        case GLFW_KEY_S:
            m_flags = press ? m_flags | Flags::Backward : m_flags & ~(Flags::Forward | Flags::Backward);
            break;
        default:
            break;
        }
    }
    updateMovementState();
}

void PlayerController::onSpace(int action) {
    if (action == GLFW_RELEASE) {
        m_flags &= ~Flags::Up;
        m_verticalSpeed = 0.0f;
        return;
    }
    // Each press in water is a stroke upward. Down is cleared, so a held shift no longer sinks the
    // player.
    if (m_player->inWater && !m_player->flying) {
        // A swim stroke never starts a double tap.
        m_verticalSpeed = waterSpeed;
        m_flags = (m_flags & ~Flags::Down) | Flags::Up;
        m_lastSpacePressTime = -1.0;
        return;
    }
    const double now = m_clock();
    // If the first press is at 10.0 and the second at 10.3, within 0.35 s, flying toggles. The
    // stored time is reset, so a third press starts a new tap instead of toggling back.
    if (m_lastSpacePressTime >= 0.0 && now - m_lastSpacePressTime <= doubleTapWindow) {
        // The new state comes from the Flying bit of m_flags, not from the player's own flying
        // field.
        const bool fly = !has(m_flags, Flags::Flying);
        m_player->setFlying(fly);
        if (fly) {
            m_flags = (m_flags & ~(Flags::Up | Flags::Down)) | Flags::Flying | Flags::Up;
            m_verticalSpeed = flySpeed;
        } else {
            m_flags &= ~(Flags::Up | Flags::Down | Flags::Flying);
            m_verticalSpeed = 0.0f;
        }
        m_lastSpacePressTime = -1.0;
        return;
    }
    // On land Up makes applyMovementVectors set jumpSpeed on every frame the player is on a
    // surface while Space is held.
    m_flags |= Flags::Up;
    m_lastSpacePressTime = now;
    if (m_player->flying) {
        m_verticalSpeed = flySpeed;
    }
}

void PlayerController::onLeftShift(int action) {
    if (action == GLFW_RELEASE) {
        // Releasing Shift zeroes the vertical speed even while Space is still held, and releasing
        // Space does the same to a Shift descent.
        m_flags &= ~(Flags::Sprint | Flags::Down);
        m_verticalSpeed = 0.0f;
        return;
    }
    if (m_player->flying) {
        // While flying or swimming, Shift descends and cancels Up and Sprint. Only on land does it
        // sprint.
        m_flags = (m_flags & ~(Flags::Up | Flags::Sprint)) | Flags::Down;
        m_verticalSpeed = -flySpeed;
    } else if (m_player->inWater) {
        m_flags = (m_flags & ~(Flags::Up | Flags::Sprint)) | Flags::Down;
        m_verticalSpeed = -waterSpeed;
    } else {
        m_flags |= Flags::Sprint;
    }
}

void PlayerController::setCamera(const Gl::Vector& front, const Gl::Vector& up) {
    if (!isFinite(front) || !isFinite(up)) {
        return;
    }
    m_front = front;
    m_up = up;
}

void PlayerController::updateMovementState() {
    if (has(m_flags, Flags::Left | Flags::Right)) {
        // With front (0,0,-1) and up (0,1,0) the cross product is (1,0,0), so D moves along +x and
        // A along -x.
        const Gl::Vector right = normalizedOrZero(cross(m_front, m_up));
        m_moveStrafe = has(m_flags, Flags::Left) ? -right : right;
    } else {
        m_moveStrafe = {};
    }
    if (has(m_flags, Flags::Forward | Flags::Backward)) {
        // On land the player walks level; in water it swims where it looks.
        const Gl::Vector ahead =
            normalizedOrZero({m_front.x, m_player->inWater ? m_front.y : 0.0f, m_front.z});
        m_moveForward = has(m_flags, Flags::Forward) ? ahead : -ahead;
    } else {
        m_moveForward = {};
    }
}

void PlayerController::applyMovementVectors() {
    Player& player = *m_player;
    Gl::Vector v = m_moveForward + m_moveStrafe;
    // The sum is rescaled to the chosen speed, so W and D together, of length about 1.41, still
    // move at 12 and not faster than one key alone.
    const bool moving = lengthSquared(v) > changeThreshold;
    if (moving) {
        const float speed = player.inWater                ? waterSpeed
                            : has(m_flags, Flags::Sprint) ? sprintSpeed
                                                          : walkingSpeed;
        v = normalizedOrZero(v) * speed;
    }

    // Starting from the current vertical speed keeps what gravity gave when no case below applies,
    // such as walking without Space.
    float vy = player.speed.y;
    if (player.flying) {
        vy = m_verticalSpeed;
    } else if (player.inWater) {
        if (has(m_flags, Flags::Up)) {
            vy = waterSpeed;
        } else if (has(m_flags, Flags::Down)) {
            vy = -waterSpeed;
        } else if (moving) {
            // In water with no vertical key, the player rises or sinks with the vertical part of
            // the view.
            vy = v.y;
        }
    } else if (has(m_flags, Flags::Up)) {
        vy = jumpSpeed;
    }

    const Gl::Vector speed{v.x, vy, v.z};
    // An unchanged speed is neither rewritten nor logged.
    if (lengthSquared(speed - player.speed) > changeThreshold) {
        m_logContext.log(Vennick::LogDetail, [&speed](std::ostream& out) { out << "setSpeed: " << speed; });
        player.speed = speed;
    }
}

void PlayerController::update(double /*now*/) {
    updateMovementState();
    // In the air only the directions are refreshed, and the speed is left to the physics.
    if (m_player->onSurface || m_player->flying || m_player->inWater) {
        applyMovementVectors();
    }
}

void PlayerController::clearMovementInput() {
    // The direction vectors keep their old values until the next updateMovementState.
    m_flags &= Flags::Flying;
    m_verticalSpeed = 0.0f;
}

} // namespace Mossgrid::Client
