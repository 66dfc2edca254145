// The agent's action commands, carried out on the main thread.

#include "client/agent/AgentController.h"

#include "client/agent/AgentRequestReader.h"
#include "client/agent/AgentTarget.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace Mossgrid::Client {

namespace {

std::optional<int> movementKey(const std::string& name) {
    if (name == "forward") {
        return GLFW_KEY_W;
    }
    if (name == "backward") {
        return GLFW_KEY_S;
    }
    if (name == "left") {
        return GLFW_KEY_A;
    }
    if (name == "right") {
        return GLFW_KEY_D;
    }
    if (name == "jump") {
        return GLFW_KEY_SPACE;
    }
    if (name == "sprint" || name == "down") {
        return GLFW_KEY_LEFT_SHIFT;
    }
    return std::nullopt;
}

// A rounded coordinate, or nothing when it lies outside the 32-bit range.
std::optional<std::int32_t> blockCoordinate(double value) {
    const double rounded = std::round(value); // halves away from zero
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace

void AgentController::executeAction(const std::string& line) {
    if (!target->agentCanAct()) {
        return; // before a game is entered every action is dropped
    }
    // The first command of the table that matches is the one carried out.
    if (hasCommand(line, "key")) {
        if (const auto key = movementKey(getString(line, "name", ""))) {
            target->agentKey(*key, getBool(line, "down"));
        }
    } else if (hasCommand(line, "look") || hasCommand(line, "setLook")) {
        applyLook(line);
    } else if (hasCommand(line, "setBlockEditMode")) {
        target->agentSetBlockEditMode(getBool(line, "enabled"));
    } else if (hasCommand(line, "toggleBlockEditMode")) {
        target->agentSetBlockEditMode(!target->agentBlockEditMode());
    } else if (hasCommand(line, "selectBlock")) {
        if (const auto type = getBlockType(line)) {
            target->agentSelectBlock(*type);
        }
    } else if (hasCommand(line, "click")) {
        if (!target->agentBlockEditMode()) {
            return;
        }
        if (getString(line, "button", "secondary") == "primary") {
            target->agentRemoveAtTarget();
        } else {
            target->agentPlaceAtTarget(target->agentSelectedBlock());
        }
    } else if (hasCommand(line, "placeTarget")) {
        if (!target->agentBlockEditMode()) {
            return;
        }
        if (const auto type = getBlockType(line)) {
            target->agentPlaceAtTarget(*type);
        }
    } else if (hasCommand(line, "removeTarget")) {
        if (target->agentBlockEditMode()) {
            target->agentRemoveAtTarget();
        }
    } else if (hasCommand(line, "setBlock")) {
        const auto x = blockCoordinate(getNumber(line, "x", 0.0));
        const auto y = blockCoordinate(getNumber(line, "y", 0.0));
        const auto z = blockCoordinate(getNumber(line, "z", 0.0));
        if (!x || !y || !z) {
            return;
        }
        if (const auto type = getBlockType(line)) {
            target->agentSetBlock(BlockPos(*x, *y, *z), *type);
        }
    } else if (hasCommand(line, "refill")) {
        target->agentRefill();
    } else if (hasCommand(line, "screenshot")) {
        // The back buffer holds this frame only once it has been drawn.
        screenshotRequested = true;
    }
}

void AgentController::applyLook(const std::string& line) {
    const float yaw = target->agentCameraYaw();
    const float pitch = target->agentCameraPitch();
    double newYaw = 0.0;
    double newPitch = 0.0;
    if (hasCommand(line, "setLook")) {
        newYaw = getNumber(line, "yaw", yaw);
        newPitch = getNumber(line, "pitch", pitch);
    } else {
        newYaw = yaw + getNumber(line, "deltaYaw", 0.0);
        newPitch = pitch + getNumber(line, "deltaPitch", 0.0);
    }
    // A yaw that single precision cannot hold would turn the view direction
    // into nonsense; it counts as absent.
    if (!(std::fabs(newYaw) <= static_cast<double>(FLT_MAX))) {
        newYaw = yaw;
    }
    newPitch = std::clamp(newPitch, -70.0, 70.0);
    target->agentSetLook(static_cast<float>(newYaw), static_cast<float>(newPitch));
}

} // namespace Mossgrid::Client
