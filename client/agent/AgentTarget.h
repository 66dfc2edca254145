#pragma once

#include "client/agent/AgentState.h"
#include "client/agent/Screenshot.h"

#include "core/BlockType.h"
#include "core/IntPos.h"

namespace Mossgrid::Client {

// The client as the agent controller drives it. The world object implements
// it; every call comes from the main thread, inside the controller's
// processPending or afterFrame. The controller has already read the request
// and decided which effect to run; these calls only carry it out.
class AgentTarget {
public:
    virtual ~AgentTarget() = default;

    // True once a game has been entered and both the local player and its
    // player controller exist. Actions are dropped while it is false.
    virtual bool agentCanAct() = 0;

    // Delivers a movement key (a GLFW key code) to the player controller as a
    // press or a release, with the world mutex held in an offline game.
    virtual void agentKey(int glfwKey, bool down) = 0;

    // The camera's current yaw and pitch in degrees.
    virtual float agentCameraYaw() = 0;
    virtual float agentCameraPitch() = 0;
    // Sets the camera angles (the pitch already within -70..70), recomputes
    // the view direction as the mouse look does and hands it to the player
    // controller so that walking follows the view.
    virtual void agentSetLook(float yawDegrees, float pitchDegrees) = 0;

    virtual bool agentBlockEditMode() = 0;
    virtual void agentSetBlockEditMode(bool enabled) = 0;

    // The block menu's selection, read and set without showing the menu or
    // calling its selection callback.
    virtual BlockType agentSelectedBlock() = 0;
    virtual void agentSelectBlock(BlockType type) = 0;

    // Works out the build target; when it hits a block, applies the build
    // action that places `type` (with the brush) or removes. Block-edit mode
    // has been checked by the controller.
    virtual void agentPlaceAtTarget(BlockType type) = 0;
    virtual void agentRemoveAtTarget() = 0;

    // Requests a block update at `position` with the replace flag set, with
    // no target and no reach limit.
    virtual void agentSetBlock(BlockPos position, BlockType type) = 0;

    // Sends a refill request when a server connection exists; else nothing.
    virtual void agentRefill() = 0;

    // The state object's source, filled as AgentState describes.
    virtual AgentState agentState() = 0;

    // The frame just drawn, read from the back buffer before the buffers are
    // swapped (after the swap the back buffer is undefined, and under a
    // virtual display the front buffer reads back black). An empty image
    // (a minimised window) means no screenshot.
    virtual FrameImage agentCaptureFrame() = 0;
};

} // namespace Mossgrid::Client
