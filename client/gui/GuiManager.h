#pragma once

#include <vector>

struct GLFWwindow;

namespace Mossgrid::Client {

class GuiComponent;

// Owns the Dear ImGui context with its GLFW and OpenGL 3 backends for the
// client window, and draws the registered windows once a frame. One at a time
// (the Dear ImGui context is process-wide); main thread only, with the
// window's context current. Create it after the client has installed its own
// GLFW callbacks: the backend chains to them.
class GuiManager {
public:
    explicit GuiManager(GLFWwindow* window);
    ~GuiManager();
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    // Registers a window; the registration order is the drawing order (later
    // windows over earlier ones). Not owned: it must outlive every `render`.
    void addComponent(GuiComponent* component);

    // One interface frame into the current framebuffer: every registered
    // window whose `visible` flag is set when its turn comes is drawn.
    void render();

private:
    GLFWwindow* m_window;
    std::vector<GuiComponent*> m_components;
};

} // namespace Mossgrid::Client
