/*
 * Keeps the fonts directory in a function-local static, so that it exists on first use whatever
 * the order of static initialisation, and adds font files from that directory to the Dear ImGui
 * atlas. loadFont returns null without a context, with a locked atlas, or for a path that is not a
 * non-empty readable regular file, and the window then falls back to the default font.
 */
#include "client/gui/Fonts.h"

#include <imgui.h>

#include <filesystem>
#include <fstream>

namespace Mossgrid::Client {

namespace {

std::string& fontsDirectoryText() {
    static std::string directory = "fonts";
    return directory;
}

// Dear ImGui asserts on a font file it cannot read (or an empty one), so the
// file is checked first.
bool isUsableFontFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    return in.is_open() && in.peek() != std::ifstream::traits_type::eof();
}

} // namespace

const std::string& fontsDirectory() {
    return fontsDirectoryText();
}

void setFontsDirectory(const std::string& directory) {
    fontsDirectoryText() = directory;
}

ImFont* loadFont(const std::string& fileName, float pixelSize) {
    if (ImGui::GetCurrentContext() == nullptr) {
        return nullptr;
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas->Locked) {
        return nullptr;
    }
    const std::filesystem::path path = std::filesystem::path(fontsDirectory()) / fileName;
    if (!isUsableFontFile(path)) {
        return nullptr;
    }
    // The path's UTF-8 bytes are copied into a char string, since the atlas takes a narrow file
    // name.
    const std::u8string utf8 = path.u8string();
    const std::string name(utf8.begin(), utf8.end());
    return atlas->AddFontFromFileTTF(name.c_str(), pixelSize, nullptr, nullptr);
}

} // namespace Mossgrid::Client
