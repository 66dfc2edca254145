/*
 * Runs Dear ImGui frames with no platform or renderer backend, for tests of interface layout and
 * input. The constructor creates the context and builds the default font, frame builds any unbuilt
 * font atlas and wraps the test's drawing between NewFrame and Render, and click drives a press
 * and a release through two frames. All calls act on ImGui's current context.
 */
#include "tests/support/client/HeadlessGui.h"

#include <imgui_internal.h>

namespace Mossgrid::Test {

namespace {

// The fonts must be built before a frame, again after a font was added.
void buildFonts() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the texture data is what builds the atlas; the pixels are dropped because
        // nothing is uploaded.
        atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
}

} // namespace

HeadlessGui::HeadlessGui(float width, float height) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    // A fixed 60 Hz step keeps timing-dependent behaviour the same on every run.
    io.DeltaTime = 1.0f / 60.0f;
    // No ini file, so window positions are neither loaded from nor saved to disk between tests.
    io.IniFilename = nullptr;
    buildFonts();
}

HeadlessGui::~HeadlessGui() {
    ImGui::DestroyContext();
}

void HeadlessGui::frame(const std::function<void()>& body) {
    buildFonts();
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

void HeadlessGui::click(ImVec2 position, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = position;
    io.MouseDown[0] = true;
    frame(body);
    // ImGui sees a click as a change of the button state between frames, so press and release need
    // a frame each.
    io.MouseDown[0] = false;
    frame(body);
    // -FLT_MAX is ImGui's value for no mouse, so later frames see no hover at the click point.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

ImGuiWindow* HeadlessGui::window(const char* name) {
    return ImGui::FindWindowByName(name);
}

} // namespace Mossgrid::Test
