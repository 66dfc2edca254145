/*
 * Centres a line by measuring it unwrapped and including any "##", exactly as TextUnformatted then
 * draws it.
 */
#include "client/gui/TextCentered.h"

#include <imgui.h>

namespace Mossgrid::Client {

void textCentered(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const float width = ImGui::CalcTextSize(begin, end, false, -1.0f).x;
    ImGui::SetCursorPosX((ImGui::GetWindowSize().x - width) * 0.5f);
    ImGui::TextUnformatted(begin, end);
}

} // namespace Mossgrid::Client
