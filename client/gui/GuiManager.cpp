#include "client/gui/GuiManager.h"

#include "client/gui/GuiComponent.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <stdexcept>

namespace Mossgrid::Client {

GuiManager::GuiManager(GLFWwindow* window) : m_window(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (!ImGui_ImplGlfw_InitForOpenGL(m_window, true)) {
        ImGui::DestroyContext();
        throw std::runtime_error("Cannot start the interface on the window");
    }
    if (!ImGui_ImplOpenGL3_Init(nullptr)) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        throw std::runtime_error("Cannot start the interface's OpenGL renderer");
    }
}

GuiManager::~GuiManager() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

void GuiManager::addComponent(GuiComponent* component) {
    m_components.push_back(component);
}

void GuiManager::render() {
    ImGui_ImplOpenGL3_NewFrame();
    // A font added after the first frame leaves the atlas unbuilt, which
    // Dear ImGui refuses to draw with: give the backend a new font texture.
    if (!ImGui::GetIO().Fonts->IsBuilt()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();

    // By index: a window may register another while it draws. The flag is read
    // just before each call, so a window hidden or shown by an earlier one in
    // the same frame counts at once.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i]->visible) {
            m_components[i]->draw();
        }
    }

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace Mossgrid::Client
