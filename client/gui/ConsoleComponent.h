#pragma once

#include "client/gui/ConsolePrinter.h"
#include "client/gui/GuiComponent.h"
#include "core/Settings.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImGuiInputTextCallbackData;

namespace Mossgrid {
class CommandShell;
}

namespace Mossgrid::Client {

// The text console across the bottom of the screen: output entries above one
// input line. A submitted line starting with "/" is a command (to the command
// callback, or to the local shell when none is set); any other line is chat.
// Tab completes commands from the shell's tree, Up and Down recall earlier
// lines. Also the printer through which the shell and the client print.
//
// Everything but `draw` and `inputTextCallback` works without Dear ImGui.
class ConsoleComponent : public GuiComponent, public ConsolePrinter {
public:
    static constexpr std::size_t inputCapacity = 265; // bytes, terminator included
    static constexpr std::size_t historyLimit = 100;
    // The newest entries kept, and the bytes kept of one entry: a flood of
    // long chat lines must not grow the client without end.
    static constexpr std::size_t entryLimit = 1000;
    static constexpr std::size_t entryByteLimit = 4096;

    using LineCallback = std::function<void(const std::string&)>;

    // `shell` (may be null) is not owned and must outlive the console. `font`
    // is "OpenSans-Regular.ttf" at 15 pixels, loaded before any other
    // window's font so that it is also the default; null keeps the current font.
    ConsoleComponent(Settings& settings, CommandShell* shell, ImFont* font = nullptr);

    void draw() override;
    void print(const std::string& line) override { addLine(line); }

    // Opened for one line: the next submission hides the console again.
    void openForInput();
    // Shown or hidden; shown this way it stays open after submissions.
    void toggle();

    // One output entry, shown unchanged (it may hold line breaks) but for
    // its end beyond entryByteLimit, cut at a UTF-8 character boundary. The
    // oldest entry goes once there are more than entryLimit.
    void addLine(const std::string& entry);
    // Keeps the newest `historyLimit` lines; the next Up recalls the newest.
    void addHistory(const std::string& line);

    // The handling of one line entered with Enter: history, command or chat,
    // and closing after a one-line opening.
    void submit(const std::string& line);
    // The history entry that Up (older) or Down (newer) recalls, wrapping at
    // both ends; none while the history is empty.
    std::optional<std::string> recallHistory(bool older);
    // Tab on an input line: the replacement line when the shell offers
    // exactly one candidate; otherwise the candidates are printed as one
    // entry (an empty one when there are none) and nothing is replaced.
    std::optional<std::string> completeCommand(const std::string& input);

    // The window's height in pixels: "consoleSize" text lines plus room for
    // the input line, at most the screen's height.
    float windowHeight(float fontSize, float screenHeight) const;

    // Dear ImGui's input-line callback; the user data is the console.
    static int inputTextCallback(ImGuiInputTextCallbackData* data);

    // The kept entries, oldest first.
    std::vector<std::string> getLines() const;
    // Every kept entry followed by a line break.
    std::string_view getText() const { return std::string_view(text).substr(textStart); }
    const std::deque<std::string>& getHistory() const { return history; }

    LineCallback chatCallback;    // chat lines as typed
    LineCallback commandCallback; // command lines without their "/"
    bool closeAfterSubmit = false;

private:
    ImFont* font;
    CommandShell* shell;
    char inputBuffer[inputCapacity] = {};
    // The entries are held once, as the text drawn: each followed by a line
    // break. Dropped entries stay in front of textStart until they make up
    // half the text, so that dropping costs no more than adding.
    std::string text;
    std::size_t textStart = 0;
    std::deque<std::size_t> entrySizes; // bytes of each kept entry, without its line break
    std::deque<std::string> history;
    std::size_t historyPos = 0; // entry last recalled; history.size() before any recall
    SettingsCache settingsCache;
    SettingsAccessor<long> consoleSize;
};

} // namespace Mossgrid::Client
