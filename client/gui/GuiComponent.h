#pragma once

namespace Mossgrid::Client {

// The base of every interface window. The GUI manager draws a registered
// window once a frame while `visible` is set; owners and the window itself
// change the flag directly.
class GuiComponent {
public:
    virtual ~GuiComponent() = default;

    // Draws one frame of the window with Dear ImGui calls.
    virtual void draw() = 0;

    bool visible = true;
};

} // namespace Mossgrid::Client
