// Keyboard, mouse and camera input: the window system's callbacks and what
// each event does in the game.

#include "client/worldClient/WorldClient.h"

#include <mutex>

namespace Mossgrid::Client {

// Of the four callbacks, only this one chains to the callback installed before it, and only while
// a client exists.
void cursorPosCallback(GLFWwindow* window, double x, double y) {
    WorldClient* client = currentWorldClient;
    if (client == nullptr) {
        return;
    }
    client->runCallback([&] { client->onCursorPos(x, y); });
    if (client->previousCursorPosCallback != nullptr) {
        client->previousCursorPosCallback(window, x, y);
    }
}

void scrollCallback(GLFWwindow*, double, double yOffset) {
    if (WorldClient* client = currentWorldClient) {
        client->runCallback([&] { client->onScroll(yOffset); });
    }
}

void keyCallback(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (WorldClient* client = currentWorldClient) {
        client->runCallback([&] { client->onKey(key, scancode, action, mods); });
    }
}

void mouseButtonCallback(GLFWwindow*, int button, int action, int mods) {
    if (WorldClient* client = currentWorldClient) {
        client->runCallback([&] { client->onMouseButton(button, action, mods); });
    }
}

void WorldClient::installInputCallbacks() {
    // The callback that was installed before is kept, so cursorPosCallback can still call it.
    previousCursorPosCallback = glfwSetCursorPosCallback(window, cursorPosCallback);
    glfwSetScrollCallback(window, scrollCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
}

void WorldClient::onCursorPos(double x, double y) {
    // Cursor motion turns the camera only in game with the cursor captured, so moving over menus
    // leaves the view alone.
    if (!inGame || !cursorCaptured) {
        return;
    }
    cameraLook.onCursorPos(x, y);
    if (playerController) {
        // The controller gets the new front vector, so movement follows where the camera now
        // looks.
        playerController->setCamera(cameraFront(), cameraUp);
    }
}

void WorldClient::onScroll(double yOffset) {
    fov = zoomedFov(fov, yOffset);
}

void WorldClient::onKey(int key, int scancode, int action, int mods) {
    // keyActions turns the UI state and the key into a list of actions, which runInputActions then
    // carries out.
    runInputActions(keyActions(inputContext(), key, action, mods), key, scancode, action, mods);
}

void WorldClient::onMouseButton(int button, int action, int) {
    // Mouse buttons pass 0 as key, scancode and mods, so any PassToPlayerController they map to
    // sends the controller key 0.
    runInputActions(mouseButtonActions(inputContext(), button, action), 0, 0, action, 0);
}

// Snapshot of the UI state the action tables decide on. connected is true only in game with a
// connection.
InputContext WorldClient::inputContext() const {
    InputContext context;
    context.inGame = inGame;
    context.startScreenVisible = startup->visible;
    context.blockMenuVisible = blockMenu->visible;
    context.consoleVisible = console->visible;
    context.cursorCaptured = cursorCaptured;
    context.blockEditMode = blockEditMode;
    context.connected = gameConnection() != nullptr;
    return context;
}

void WorldClient::runInputActions(const std::vector<InputAction>& actions, int key, int scancode, int action,
                                  int mods) {
    // Actions run in list order, so one event can, for example, hide the console and then capture
    // the cursor.
    for (const InputAction input : actions) {
        switch (input) {
        case InputAction::HideStartScreen:
            startup->visible = false;
            break;
        case InputAction::ShowStartScreen:
            startup->show();
            break;
        case InputAction::HideBlockMenu:
            blockMenu->visible = false;
            break;
        case InputAction::ShowBlockMenu:
            blockMenu->visible = true;
            break;
        case InputAction::RestoreCursorCapture:
            // Returns to the capture mode the configuration asks for, rather than forcing capture
            // on.
            setCursorCaptured(config.window.captureCursor);
            break;
        case InputAction::CaptureCursor:
            setCursorCaptured(true);
            break;
        case InputAction::ReleaseCursor:
            setCursorCaptured(false);
            break;
        case InputAction::ClearMovementInput:
            clearMovementInput();
            break;
        case InputAction::HideConsole:
            console->visible = false;
            break;
        case InputAction::ToggleConsole:
            console->toggle();
            break;
        case InputAction::OpenConsoleForInput:
            console->openForInput();
            break;
        case InputAction::CloseWindow:
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            break;
        case InputAction::PassToPlayerController:
            passKeyToPlayerController(key, scancode, action, mods);
            break;
        case InputAction::ToggleBlockEditMode:
            blockEditMode = !blockEditMode;
            break;
        case InputAction::CycleBrushOrientation:
            brush.cycleOrientation();
            break;
        case InputAction::ToggleBrushShape:
            brush.toggleShape();
            break;
        case InputAction::ShrinkBrush:
            brush.shrink();
            break;
        case InputAction::GrowBrush:
            brush.grow();
            break;
        case InputAction::PlaceAtTarget:
            // Placing writes the block menu's selected type; removing writes BlockType::Empty with
            // the flag set.
            applyBuildAction(getTargetBlock(), blockMenu->selectedType, false);
            break;
        case InputAction::RemoveAtTarget:
            applyBuildAction(getTargetBlock(), BlockType::Empty, true);
            break;
        case InputAction::SendRefill:
            // The result is dropped; a failed send is already recorded as a lost connection by
            // sendToServer.
            sendToServer([](Net::ClientConnection& server) { server.sendRefill(); });
            break;
        case InputAction::PrintRefillUnavailable:
            console->addLine(refillUnavailableText);
            break;
        case InputAction::ToggleHelp:
            help->visible = !help->visible;
            break;
        case InputAction::ToggleDebugInfo:
            debugInfo->visible = !debugInfo->visible;
            break;
        }
    }
}

void WorldClient::passKeyToPlayerController(int key, int scancode, int action, int mods) {
    if (!playerController) {
        return;
    }
    // Offline, the controller is touched under the world mutex, as it is in frame(). Online it is
    // used without the lock.
    if (isOfflineGame()) {
        std::lock_guard lock(guardedWorld.mutex);
        playerController->onKey(key, scancode, action, mods);
        return;
    }
    playerController->onKey(key, scancode, action, mods);
}

void WorldClient::setLook(float yawDegrees, float pitchDegrees) {
    // Matches the cursor path: new angles, then the controller's camera vectors.
    cameraLook.setAngles(yawDegrees, pitchDegrees);
    if (playerController) {
        playerController->setCamera(cameraFront(), cameraUp);
    }
}

void WorldClient::clearMovementInput() {
    if (playerController) {
        playerController->clearMovementInput();
    }
}

} // namespace Mossgrid::Client
