#pragma once

#include <imgui.h>

namespace Mossgrid::Client {

// Pushes a font for a scope, and only one that exists: a window keeps the
// font it loaded, which is null when loading failed, and Dear ImGui would take
// a null font for the default one. Dear ImGui checks at End that the fonts
// pushed inside a window were popped, so open the scope right after Begin and
// close it before End:
//
//     ImGui::Begin("Console");
//     {
//         ScopedFont font(m_font);
//         ...
//     }
//     ImGui::End();
class ScopedFont {
public:
    explicit ScopedFont(ImFont* font) : m_pushed(font != nullptr) {
        if (m_pushed) {
            ImGui::PushFont(font);
        }
    }
    ~ScopedFont() {
        if (m_pushed) {
            ImGui::PopFont();
        }
    }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    bool m_pushed;
};

} // namespace Mossgrid::Client
