#pragma once

#include "client/agent/AgentTarget.h"

namespace Mossgrid::Client {

class WorldClient;

// The world object as the agent controller drives it: each call carries one
// effect out through the same operations as the keyboard, the mouse and the
// frame drawing. Main thread only, like the controller's calls.
class WorldClientAgent final : public AgentTarget {
public:
    explicit WorldClientAgent(WorldClient& client) : client(&client) {}

    bool agentCanAct() override;
    void agentKey(int glfwKey, bool down) override;
    float agentCameraYaw() override;
    float agentCameraPitch() override;
    void agentSetLook(float yawDegrees, float pitchDegrees) override;
    bool agentBlockEditMode() override;
    void agentSetBlockEditMode(bool enabled) override;
    BlockType agentSelectedBlock() override;
    void agentSelectBlock(BlockType type) override;
    void agentPlaceAtTarget(BlockType type) override;
    void agentRemoveAtTarget() override;
    void agentSetBlock(BlockPos position, BlockType type) override;
    void agentRefill() override;
    AgentState agentState() override;
    FrameImage agentCaptureFrame() override;

private:
    WorldClient* client;
};

} // namespace Mossgrid::Client
