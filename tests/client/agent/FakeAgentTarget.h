/*
 * Test double for AgentTarget whose getters return public fields that a test sets directly. Its
 * setters update those fields and append one text line to calls, so a test can compare the whole
 * sequence of effects with an expected list. Two flags make agentRefill and agentState throw, so a
 * test can drive the controller's error paths.
 */
#pragma once

// A stand-in for the world object that records every effect the agent
// controller asks for, one text per call.

#include "client/agent/AgentTarget.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mossgrid::Test {

class FakeAgentTarget : public Client::AgentTarget {
public:
    // Returned as is by agentCanAct. Tests flip it per frame to stand for being in a game or not.
    bool canAct = true;
    float yaw = -90.0f;
    float pitch = 0.0f;
    bool editMode = false;
    BlockType selected = BlockType::Rock;
    Client::AgentState state;
    // Returned unchanged by every agentCaptureFrame call.
    Client::FrameImage frame;
    bool refillThrows = false;
    bool stateThrows = false;
    // One entry per effect, in call order. Getter calls add nothing.
    std::vector<std::string> calls;

    bool agentCanAct() override { return canAct; }
    void agentKey(int glfwKey, bool down) override {
        calls.push_back("key " + std::to_string(glfwKey) + (down ? " down" : " up"));
    }
    float agentCameraYaw() override { return yaw; }
    float agentCameraPitch() override { return pitch; }
    void agentSetLook(float newYaw, float newPitch) override {
        yaw = newYaw;
        pitch = newPitch;
        // Three decimals keep the expected texts stable. For example, yaw -90 and pitch 0 record
        // "look -90.000 0.000", which easily fits in 64 bytes.
        char text[64];
        std::snprintf(text, sizeof text, "look %.3f %.3f", static_cast<double>(yaw),
                      static_cast<double>(pitch));
        calls.push_back(text);
    }
    bool agentBlockEditMode() override { return editMode; }
    void agentSetBlockEditMode(bool enabled) override {
        editMode = enabled;
        calls.push_back(enabled ? "editMode on" : "editMode off");
    }
    BlockType agentSelectedBlock() override { return selected; }
    void agentSelectBlock(BlockType type) override {
        selected = type;
        // The block is recorded as the number from toInt, not as a name.
        calls.push_back("select " + std::to_string(toInt(type)));
    }
    void agentPlaceAtTarget(BlockType type) override {
        calls.push_back("place " + std::to_string(toInt(type)));
    }
    void agentRemoveAtTarget() override { calls.push_back("remove"); }
    void agentSetBlock(BlockPos p, BlockType type) override {
        calls.push_back("setBlock " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                        std::to_string(p.z) + " " + std::to_string(toInt(type)));
    }
    void agentRefill() override {
        // Checked before recording, so a failing refill leaves no "refill" entry in calls.
        if (refillThrows) {
            throw std::runtime_error("connection broken");
        }
        calls.push_back("refill");
    }
    Client::AgentState agentState() override {
        // Throws instead of returning state, and records nothing either way.
        if (stateThrows) {
            throw std::runtime_error("no state");
        }
        return state;
    }
    Client::FrameImage agentCaptureFrame() override { return frame; }
};

} // namespace Mossgrid::Test
