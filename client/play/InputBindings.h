#pragma once

// What a key or mouse-button event does in the game, decided from the state
// of the windows alone. The world object's input callbacks gather the state,
// ask here and carry the actions out in the order given; nothing here touches
// the window system.

#include <vector>

namespace Mossgrid::Client {

// The state an input event meets.
struct InputContext {
    bool inGame = false;
    bool startScreenVisible = false;
    bool blockMenuVisible = false;
    bool consoleVisible = false;
    bool cursorCaptured = false;
    bool blockEditMode = false;
    // A server connection exists (refills need one).
    bool connected = false;
};

enum class InputAction {
    HideStartScreen,
    // Show the start screen in its in-game settings mode.
    ShowStartScreen,
    HideBlockMenu,
    ShowBlockMenu,
    // Capture the cursor when the configuration asks for a captured cursor,
    // else release it.
    RestoreCursorCapture,
    CaptureCursor,
    ReleaseCursor,
    ClearMovementInput,
    HideConsole,
    ToggleConsole,
    // Open the console for one line of input.
    OpenConsoleForInput,
    CloseWindow,
    // Hand the key event to the player controller (the mutex-held call of an offline game).
    PassToPlayerController,
    ToggleBlockEditMode,
    CycleBrushOrientation,
    ToggleBrushShape,
    ShrinkBrush,
    GrowBrush,
    // The build action of the brush on the current target: place the block
    // menu's selected type, or remove.
    PlaceAtTarget,
    RemoveAtTarget,
    SendRefill,
    // Print refillUnavailableText on the console.
    PrintRefillUnavailable,
    ToggleHelp,
    ToggleDebugInfo,
};

inline constexpr const char* refillUnavailableText = "Refilling requires a survival server";

// A key event with the window system's key code, action (release, press,
// repeat) and modifier bits. Nothing happens outside a game.
std::vector<InputAction> keyActions(const InputContext& context, int key, int action, int mods);

// A mouse-button event; only presses act. The click that captures the cursor
// never builds, in a game or not.
std::vector<InputAction> mouseButtonActions(const InputContext& context, int button, int action);

} // namespace Mossgrid::Client
