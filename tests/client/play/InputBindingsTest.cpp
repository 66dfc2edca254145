/*
 * Checks the mapping from keys and mouse buttons to input actions in a given context. keyActions
 * and mouseButtonActions return the actions in the order they are to run, and an empty list means
 * nothing handles the event. The cases build contexts from playing() by setting one flag at a
 * time. Each table row is traced under its name, so a failure shows which mapping broke.
 */
#include "client/play/InputBindings.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

using Mossgrid::Client::InputAction;
using Mossgrid::Client::InputContext;
using Mossgrid::Client::keyActions;
using Mossgrid::Client::mouseButtonActions;
using A = InputAction;
using Actions = std::vector<InputAction>;

namespace {

// In a game, cursor captured, every window closed, not in edit mode, offline.
InputContext playing() {
    InputContext c;
    c.inGame = true;
    c.cursorCaptured = true;
    return c;
}

// Returns a copy of the context with one bool member, chosen by pointer to member, set to the
// given value.
InputContext with(InputContext c, bool InputContext::*field, bool value = true) {
    c.*field = value;
    return c;
}

// These are GLFW's action codes under short names for the tables.
const int Press = GLFW_PRESS, Release = GLFW_RELEASE, Repeat = GLFW_REPEAT;

// One row holds the context, the GLFW key, the action and modifier bits, and the actions expected
// in order.
struct KeyCase {
    const char* name;
    InputContext context;
    int key;
    int action;
    int mods;
    Actions actions;
};

void check(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyActions(c.context, c.key, c.action, c.mods), c.actions);
    }
}

// Outside a game no key does anything, not even Ctrl+Q. An open start screen takes only an Esc
// press, and the block menu only Esc or F2; both close themselves and recapture the cursor. Ctrl+Q
// closes the window whatever other modifiers are held and even with the console open. Once open,
// the console swallows all other keys and releases except Esc and the grave accent.
TEST(KeyBindings, OpenWindowsAndTheConsoleComeFirst) {
    const InputContext start = with(playing(), &InputContext::startScreenVisible);
    const InputContext menu = with(playing(), &InputContext::blockMenuVisible);
    const InputContext console = with(playing(), &InputContext::consoleVisible);
    const InputContext outside = with(playing(), &InputContext::inGame, false);
    // Enter opens the console on its press and lets its release reach the controller. T does the
    // opposite, opening the console on its release. Repeats and other releases only reach the
    // controller.
    check({
        {"outside a game nothing", outside, GLFW_KEY_ESCAPE, Press, 0, {}},
        {"outside a game not even Ctrl+Q", outside, GLFW_KEY_Q, Press, GLFW_MOD_CONTROL, {}},
        {"start screen: Esc closes it",
         start,
         GLFW_KEY_ESCAPE,
         Press,
         0,
         {A::HideStartScreen, A::RestoreCursorCapture}},
        {"start screen: other keys ignored", start, GLFW_KEY_W, Press, 0, {}},
        {"start screen: Esc release ignored", start, GLFW_KEY_ESCAPE, Release, 0, {}},
        {"block menu: Esc closes it",
         menu,
         GLFW_KEY_ESCAPE,
         Press,
         0,
         {A::HideBlockMenu, A::RestoreCursorCapture}},
        {"block menu: F2 closes it",
         menu,
         GLFW_KEY_F2,
         Press,
         0,
         {A::HideBlockMenu, A::RestoreCursorCapture}},
        {"block menu: B ignored", menu, GLFW_KEY_B, Press, 0, {}},
        {"block menu: F1 ignored", menu, GLFW_KEY_F1, Press, 0, {}},
        {"block menu: F3 ignored", menu, GLFW_KEY_F3, Press, 0, {}},
        {"Esc with the console open closes it", console, GLFW_KEY_ESCAPE, Press, 0, {A::HideConsole}},
        {"Esc in play shows the start screen",
         playing(),
         GLFW_KEY_ESCAPE,
         Press,
         0,
         {A::ClearMovementInput, A::ReleaseCursor, A::ShowStartScreen}},
        {"Ctrl+Q closes the window", playing(), GLFW_KEY_Q, Press, GLFW_MOD_CONTROL, {A::CloseWindow}},
        {"Ctrl+Q closes it with the console open",
         console,
         GLFW_KEY_Q,
         Press,
         GLFW_MOD_CONTROL | GLFW_MOD_SHIFT,
         {A::CloseWindow}},
        {"Q alone reaches the controller", playing(), GLFW_KEY_Q, Press, 0, {A::PassToPlayerController}},
        {"grave accent toggles the console",
         playing(),
         GLFW_KEY_GRAVE_ACCENT,
         Press,
         0,
         {A::ToggleConsole, A::ClearMovementInput}},
        {"grave accent toggles an open console",
         console,
         GLFW_KEY_GRAVE_ACCENT,
         Press,
         0,
         {A::ToggleConsole, A::ClearMovementInput}},
        {"keys reach nothing while the console is open", console, GLFW_KEY_W, Press, 0, {}},
        {"releases reach nothing while the console is open", console, GLFW_KEY_W, Release, 0, {}},
        {"Enter opens the console on the press",
         playing(),
         GLFW_KEY_ENTER,
         Press,
         0,
         {A::OpenConsoleForInput, A::ClearMovementInput}},
        {"Enter release goes to the controller",
         playing(),
         GLFW_KEY_ENTER,
         Release,
         0,
         {A::PassToPlayerController}},
        {"T press goes to the controller", playing(), GLFW_KEY_T, Press, 0, {A::PassToPlayerController}},
        {"T opens the console on the release",
         playing(),
         GLFW_KEY_T,
         Release,
         0,
         {A::OpenConsoleForInput, A::ClearMovementInput}},
        {"T release with the console open", console, GLFW_KEY_T, Release, 0, {}},
        {"a repeat reaches the controller only",
         playing(),
         GLFW_KEY_B,
         Repeat,
         0,
         {A::PassToPlayerController}},
        {"a release reaches the controller only",
         playing(),
         GLFW_KEY_F1,
         Release,
         0,
         {A::PassToPlayerController}},
    });
}

// In play each key press first reaches the player controller, then any bound action. O, V, the
// brackets and Delete act only in edit mode. R sends a refill when connected and otherwise prints
// that none is available. F2 clears movement, shows the block menu and releases the cursor, in
// that order.
TEST(KeyBindings, PressBindingsFollowTheController) {
    const InputContext edit = with(playing(), &InputContext::blockEditMode);
    const InputContext online = with(playing(), &InputContext::connected);
    const InputContext console = with(online, &InputContext::consoleVisible);
    // Each non-empty expected list below starts with this action.
    const A toController = A::PassToPlayerController;
    check({
        {"B toggles edit mode", playing(), GLFW_KEY_B, Press, 0, {toController, A::ToggleBlockEditMode}},
        {"B in edit mode", edit, GLFW_KEY_B, Press, 0, {toController, A::ToggleBlockEditMode}},
        {"O in edit mode", edit, GLFW_KEY_O, Press, 0, {toController, A::CycleBrushOrientation}},
        {"O outside edit mode", playing(), GLFW_KEY_O, Press, 0, {toController}},
        {"R offline", playing(), GLFW_KEY_R, Press, 0, {toController, A::PrintRefillUnavailable}},
        {"R online", online, GLFW_KEY_R, Press, 0, {toController, A::SendRefill}},
        {"R with the console open", console, GLFW_KEY_R, Press, 0, {}},
        {"V in edit mode", edit, GLFW_KEY_V, Press, 0, {toController, A::ToggleBrushShape}},
        {"V outside edit mode", playing(), GLFW_KEY_V, Press, 0, {toController}},
        {"[ in edit mode", edit, GLFW_KEY_LEFT_BRACKET, Press, 0, {toController, A::ShrinkBrush}},
        {"[ outside edit mode", playing(), GLFW_KEY_LEFT_BRACKET, Press, 0, {toController}},
        {"] in edit mode", edit, GLFW_KEY_RIGHT_BRACKET, Press, 0, {toController, A::GrowBrush}},
        {"] outside edit mode", playing(), GLFW_KEY_RIGHT_BRACKET, Press, 0, {toController}},
        {"Delete in edit mode", edit, GLFW_KEY_DELETE, Press, 0, {toController, A::RemoveAtTarget}},
        {"Delete outside edit mode", playing(), GLFW_KEY_DELETE, Press, 0, {toController}},
        {"F1", playing(), GLFW_KEY_F1, Press, 0, {toController, A::ToggleHelp}},
        {"F2",
         playing(),
         GLFW_KEY_F2,
         Press,
         0,
         {toController, A::ClearMovementInput, A::ShowBlockMenu, A::ReleaseCursor}},
        {"F3", edit, GLFW_KEY_F3, Press, 0, {toController, A::ToggleDebugInfo}},
        {"W", edit, GLFW_KEY_W, Press, 0, {toController}},
    });
}

// A press with a free cursor only captures it, even outside a game, unless the start screen or the
// block menu is open. With the cursor captured, in a game, in edit mode and with no console open,
// right places, left removes and middle cycles the brush orientation. Releases, repeats and other
// buttons do nothing.
TEST(MouseButtons, CaptureFirstThenBuildInEditMode) {
    const InputContext edit = with(playing(), &InputContext::blockEditMode);
    const InputContext free = with(edit, &InputContext::cursorCaptured, false);
    struct Case {
        const char* name;
        InputContext context;
        int button;
        int action;
        Actions actions;
    };
    const std::vector<Case> cases{
        {"right places", edit, GLFW_MOUSE_BUTTON_RIGHT, Press, {A::PlaceAtTarget}},
        {"left removes", edit, GLFW_MOUSE_BUTTON_LEFT, Press, {A::RemoveAtTarget}},
        {"middle turns the brush", edit, GLFW_MOUSE_BUTTON_MIDDLE, Press, {A::CycleBrushOrientation}},
        {"other buttons nothing", edit, GLFW_MOUSE_BUTTON_4, Press, {}},
        {"releases nothing", edit, GLFW_MOUSE_BUTTON_LEFT, Release, {}},
        {"repeats nothing", edit, GLFW_MOUSE_BUTTON_LEFT, Repeat, {}},
        {"a free cursor is captured, nothing built", free, GLFW_MOUSE_BUTTON_LEFT, Press, {A::CaptureCursor}},
        {"captured outside a game too",
         with(free, &InputContext::inGame, false),
         GLFW_MOUSE_BUTTON_RIGHT,
         Press,
         {A::CaptureCursor}},
        {"outside a game nothing else",
         with(edit, &InputContext::inGame, false),
         GLFW_MOUSE_BUTTON_RIGHT,
         Press,
         {}},
        {"not in edit mode", playing(), GLFW_MOUSE_BUTTON_RIGHT, Press, {}},
        {"console open", with(edit, &InputContext::consoleVisible), GLFW_MOUSE_BUTTON_LEFT, Press, {}},
        {"start screen open",
         with(free, &InputContext::startScreenVisible),
         GLFW_MOUSE_BUTTON_LEFT,
         Press,
         {}},
        {"block menu open", with(free, &InputContext::blockMenuVisible), GLFW_MOUSE_BUTTON_LEFT, Press, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mouseButtonActions(c.context, c.button, c.action), c.actions);
    }
}

} // namespace
