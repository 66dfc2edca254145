/*
 * Implements the in-game console: a capped log of entries, an input line with history recall and
 * tab completion, and the dispatch of submitted lines. All entries live in one string, together
 * with a byte offset to the first live entry and a deque holding the size of each entry. Old
 * entries are trimmed lazily. A submitted line is added to the history and then passed to the
 * command callback, the shell or the chat callback. draw sizes the window from a console-size
 * setting that is refreshed every frame, and sends Tab and the arrow keys through
 * inputTextCallback to completion and history.
 */
#include "client/gui/ConsoleComponent.h"

#include "client/shell/CommandShell.h"
#include "util/Utf8.h"

#include <algorithm>
#include <imgui.h>

namespace Mossgrid::Client {

ConsoleComponent::ConsoleComponent(Settings& settings, CommandShell* shell, ImFont* font)
    : font(font), shell(shell), settingsCache(settings), consoleSize(settingsCache, consoleSizeSetting) {
    // The cache is refreshed here as well as on every draw, so consoleSize is read from the
    // settings before first use.
    settingsCache.refresh();
}

void ConsoleComponent::openForInput() {
    visible = true;
    closeAfterSubmit = true;
}

void ConsoleComponent::toggle() {
    visible = !visible;
    closeAfterSubmit = false;
}

void ConsoleComponent::addLine(const std::string& entry) {
    // Each entry keeps only the prefix length that utf8PrefixLength returns for entryByteLimit.
    // That kept size is recorded so that getLines can slice the entry back out.
    const std::size_t size = Vennick::utf8PrefixLength(entry, entryByteLimit);
    text.append(entry, 0, size);
    text += '\n';
    entrySizes.push_back(size);
    if (entrySizes.size() > entryLimit) {
        // Dropping the oldest entry only moves textStart past that entry and its newline. The dead
        // bytes are erased once they exceed half of the string, so the erase does not happen on
        // every line.
        textStart += entrySizes.front() + 1;
        entrySizes.pop_front();
        if (textStart > text.size() / 2) {
            text.erase(0, textStart);
            textStart = 0;
        }
    }
}

std::vector<std::string> ConsoleComponent::getLines() const {
    std::vector<std::string> entries;
    entries.reserve(entrySizes.size());
    // Each entry is followed by one newline, so the step from one entry to the next is size + 1.
    std::size_t at = textStart;
    for (const std::size_t size : entrySizes) {
        entries.emplace_back(text, at, size);
        at += size + 1;
    }
    return entries;
}

void ConsoleComponent::addHistory(const std::string& line) {
    history.push_back(line);
    if (history.size() > historyLimit) {
        history.pop_front();
    }
    // After each addition, recall starts again from the position just past the newest entry.
    historyPos = history.size();
}

void ConsoleComponent::submit(const std::string& line) {
    addHistory(line);
    if (!line.empty()) {
        // A command is echoed to the log before it runs. A slash with nothing after it is reported
        // as an error and not dispatched. A command callback takes precedence over the shell.
        if (line.front() == '/') {
            addLine(line);
            const std::string command = line.substr(1);
            if (command.empty()) {
                addLine("Error: Empty command");
            } else if (commandCallback) {
                commandCallback(command);
            } else if (shell != nullptr) {
                shell->execute(command);
            } else {
                addLine("Commands are unavailable");
            }
        } else if (chatCallback) {
            chatCallback(line);
        } else {
            addLine("Chat is unavailable");
        }
    }
    // A console opened by openForInput closes after one submission, even of an empty line; a
    // console opened by toggle stays open.
    if (closeAfterSubmit) {
        closeAfterSubmit = false;
        visible = false;
    }
}

std::optional<std::string> ConsoleComponent::recallHistory(bool older) {
    if (history.empty()) {
        return std::nullopt;
    }
    if (older) {
        // Going older from position 0 wraps round to the newest entry, and going older from just
        // past the end lands on the newest entry too. For example, with 3 entries the position
        // goes 3, 2, 1, 0, 2.
        historyPos = historyPos == 0 ? history.size() - 1 : std::min(historyPos, history.size()) - 1;
    } else {
        // From the position past the newest entry too, Down wraps to the oldest.
        ++historyPos;
        if (historyPos >= history.size()) {
            historyPos = 0;
        }
    }
    return history[historyPos];
}

std::optional<std::string> ConsoleComponent::completeCommand(const std::string& input) {
    if (input.empty() || input.front() != '/' || shell == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string> candidates = shell->nodeAutoComplete(input.substr(1));
    // When there is exactly one candidate, it replaces the input. Otherwise the candidates are
    // printed to the log one per line, and the input stays as it is.
    if (candidates.size() == 1) {
        return "/" + candidates.front();
    }
    std::string listing;
    for (const std::string& candidate : candidates) {
        listing += "/" + candidate + "\n";
    }
    print(listing);
    return std::nullopt;
}

float ConsoleComponent::windowHeight(float fontSize, float screenHeight) const {
    // A size below zero or beyond the screen would move the input line out of
    // sight; the entries scroll within the window instead.
    const float textLines = static_cast<float>(std::max(consoleSize.value, std::int32_t{0}));
    // For example, a size of 10 with a 16-pixel font gives 10 * 16 + 2.5 * 16 = 200 pixels, capped
    // at the screen height.
    return std::min(textLines * fontSize + 2.5f * fontSize, screenHeight);
}

int ConsoleComponent::inputTextCallback(ImGuiInputTextCallbackData* data) {
    auto* console = static_cast<ConsoleComponent*>(data->UserData);
    std::optional<std::string> replacement;
    switch (data->EventKey) {
    case ImGuiKey_Tab:
        replacement =
            console->completeCommand(std::string(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
        break;
    case ImGuiKey_UpArrow:
        replacement = console->recallHistory(true);
        break;
    case ImGuiKey_DownArrow:
        replacement = console->recallHistory(false);
        break;
    default:
        break;
    }
    if (replacement) {
        // The whole buffer is replaced by the recalled or completed text.
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, replacement->data(), replacement->data() + replacement->size());
    }
    return 0;
}

void ConsoleComponent::draw() {
    settingsCache.refresh();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float height = windowHeight(ImGui::GetFontSize(), viewport->Size.y);
    // The window is pinned to the bottom edge at full width on every frame, since its flags forbid
    // moving and resizing it.
    ImGui::SetNextWindowPos(ImVec2(0.0f, viewport->Size.y - height), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, height), ImGuiCond_Always);
    // The window takes focus on every frame it is drawn, and keyboard focus goes to the input
    // field that follows, so typing always lands there.
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::Begin("Console", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::SetKeyboardFocusHere(0);
    if (font != nullptr) {
        ImGui::PushFont(font);
    }
    const std::string_view shown = getText();
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PushItemWidth(ImGui::GetWindowWidth());
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                      ImGuiInputTextFlags_CallbackCompletion |
                                      ImGuiInputTextFlags_CallbackHistory;
    if (ImGui::InputText("aaa", inputBuffer, sizeof inputBuffer, flags, &inputTextCallback, this)) {
        const std::string line(inputBuffer);
        // The buffer is cleared before submit runs, so the field is empty on the next frame
        // whatever submit does.
        inputBuffer[0] = '\0';
        submit(line);
    }
    ImGui::PopItemWidth();
    if (font != nullptr) {
        ImGui::PopFont();
    }
    ImGui::End();
}

} // namespace Mossgrid::Client
