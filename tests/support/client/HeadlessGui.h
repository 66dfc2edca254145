#pragma once

// Dear ImGui frames without a window or renderer, for tests of how interface
// windows lay themselves out and react to the mouse and keys. Input goes in
// through the library's input state (ImGui::GetIO()) before a frame.

#include <imgui.h>

#include <functional>

struct ImGuiWindow;

namespace Mossgrid::Test {

class HeadlessGui {
public:
    // A context with a display of the given size, no settings file and the
    // default font built. Fonts added later (by windows built after it) are
    // built before the next frame.
    explicit HeadlessGui(float width = 800.0f, float height = 600.0f);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One interface frame in which `body` draws.
    void frame(const std::function<void()>& body);

    // A left click at `position`: pressed in one frame, released in the next.
    void click(ImVec2 position, const std::function<void()>& body);

    // The window of that name as the last frame left it; null when none.
    static ImGuiWindow* window(const char* name);
};

} // namespace Mossgrid::Test
