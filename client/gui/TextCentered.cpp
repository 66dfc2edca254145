#include "client/gui/TextCentered.h"

#include <imgui.h>

namespace Mossgrid::Client {

void textCentered(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const float width = ImGui::CalcTextSize(begin, end, false, -1.0f).x;
    // A line wider than the window (a large font in a small window) would be
    // cut at both sides; it is drawn smaller instead.
    const float available = ImGui::GetWindowSize().x - 2.0f * ImGui::GetStyle().WindowPadding.x;
    const float scale = width > available && available > 0.0f ? available / width : 1.0f;
    if (scale < 1.0f) {
        ImGui::SetWindowFontScale(scale);
    }
    ImGui::SetCursorPosX((ImGui::GetWindowSize().x - width * scale) * 0.5f);
    ImGui::TextUnformatted(begin, end);
    if (scale < 1.0f) {
        ImGui::SetWindowFontScale(1.0f);
    }
}

} // namespace Mossgrid::Client
