/*
 * Turns a key or mouse-button event and a snapshot of window state into an ordered list of
 * actions. keyActions tests the state in priority order: outside a game, then the start screen,
 * the block menu, the global keys, and an open console. Only then does it pass the event to the
 * player controller and add the press bindings. mouseButtonActions follows the same overlay
 * checks, with cursor capture first.
 */
#include "client/play/InputBindings.h"

#include <GLFW/glfw3.h>

namespace Mossgrid::Client {

namespace {

using A = InputAction;

// The bindings of a press that reached the player controller.
void appendPressBindings(std::vector<InputAction>& out, const InputContext& context, int key) {
    // The build keys O, V, the brackets and Delete act only in block edit mode. B, R and F1 to F3
    // act in either mode.
    const bool edit = context.blockEditMode;
    switch (key) {
    case GLFW_KEY_B:
        out.push_back(A::ToggleBlockEditMode);
        break;
    case GLFW_KEY_O:
        if (edit) {
            out.push_back(A::CycleBrushOrientation);
        }
        break;
    case GLFW_KEY_R:
        out.push_back(context.connected ? A::SendRefill : A::PrintRefillUnavailable);
        break;
    case GLFW_KEY_V:
        if (edit) {
            out.push_back(A::ToggleBrushShape);
        }
        break;
    case GLFW_KEY_LEFT_BRACKET:
        if (edit) {
            out.push_back(A::ShrinkBrush);
        }
        break;
    case GLFW_KEY_RIGHT_BRACKET:
        if (edit) {
            out.push_back(A::GrowBrush);
        }
        break;
    case GLFW_KEY_DELETE:
        if (edit) {
            out.push_back(A::RemoveAtTarget);
        }
        break;
    case GLFW_KEY_F1:
        out.push_back(A::ToggleHelp);
        break;
    case GLFW_KEY_F2:
        // Held movement is cleared before the menu opens and the cursor is released, so no held
        // key keeps the player moving while the menu is up.
        out.insert(out.end(), {A::ClearMovementInput, A::ShowBlockMenu, A::ReleaseCursor});
        break;
    case GLFW_KEY_F3:
        out.push_back(A::ToggleDebugInfo);
        break;
    default:
        break;
    }
}

} // namespace

std::vector<InputAction> keyActions(const InputContext& context, int key, int action, int mods) {
    if (!context.inGame) {
        return {};
    }
    // A repeat is not a press, so Escape, Enter, Ctrl+Q and the grave key act only on the first
    // press.
    const bool press = action == GLFW_PRESS;
    // An open start screen or block menu takes every key but the one that closes it.
    if (context.startScreenVisible) {
        if (press && key == GLFW_KEY_ESCAPE) {
            return {A::HideStartScreen, A::RestoreCursorCapture};
        }
        return {};
    }
    if (context.blockMenuVisible) {
        if (press && (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_F2)) {
            return {A::HideBlockMenu, A::RestoreCursorCapture};
        }
        return {};
    }
    if (press) {
        if (key == GLFW_KEY_ESCAPE) {
            if (context.consoleVisible) {
                return {A::HideConsole};
            }
            return {A::ClearMovementInput, A::ReleaseCursor, A::ShowStartScreen};
        }
        // This is checked before the console test, so Ctrl+Q closes the window even while the
        // console is open.
        if (key == GLFW_KEY_Q && (mods & GLFW_MOD_CONTROL) != 0) {
            return {A::CloseWindow};
        }
        // The grave key is checked before the console test, so it both opens and closes the
        // console.
        if (key == GLFW_KEY_GRAVE_ACCENT) {
            return {A::ToggleConsole, A::ClearMovementInput};
        }
        // With the console open, every other press, movement keys included, yields no action.
        if (context.consoleVisible) {
            return {};
        }
        if (key == GLFW_KEY_ENTER) {
            return {A::OpenConsoleForInput, A::ClearMovementInput};
        }
    }
    // T opens the console on release, so that its letter does not reach the input line.
    if (action == GLFW_RELEASE && key == GLFW_KEY_T && !context.consoleVisible) {
        return {A::OpenConsoleForInput, A::ClearMovementInput};
    }
    if (context.consoleVisible) {
        return {};
    }
    // Every event that reaches this point goes to the player controller first: press, release or
    // repeat. Press bindings follow it, so B pressed gives PassToPlayerController, then
    // ToggleBlockEditMode.
    std::vector<InputAction> actions{A::PassToPlayerController};
    if (press) {
        appendPressBindings(actions, context, key);
    }
    return actions;
}

std::vector<InputAction> mouseButtonActions(const InputContext& context, int button, int action) {
    // Releases, and any click while the start screen or block menu is shown, do nothing.
    if (action != GLFW_PRESS || context.startScreenVisible || context.blockMenuVisible) {
        return {};
    }
    if (!context.cursorCaptured) {
        return {A::CaptureCursor};
    }
    if (!context.inGame || context.consoleVisible || !context.blockEditMode) {
        return {};
    }
    // Right places, left removes and middle cycles the orientation; other buttons do nothing.
    switch (button) {
    case GLFW_MOUSE_BUTTON_RIGHT:
        return {A::PlaceAtTarget};
    case GLFW_MOUSE_BUTTON_LEFT:
        return {A::RemoveAtTarget};
    case GLFW_MOUSE_BUTTON_MIDDLE:
        return {A::CycleBrushOrientation};
    default:
        return {};
    }
}

} // namespace Mossgrid::Client
