/*
 * Tests the in-game console against a real command shell: where a submitted line goes (chat
 * callback, command callback or shell), how entries and input history are bounded, and how tab
 * completion and the window height behave. Headless Dear ImGui frames then drive the same paths
 * through keys typed into the drawn window. The fixture builds settings, a guarded world, a
 * generator catalog and a shell, and makes the console the shell's printer so shell replies become
 * console entries. The shell holds one printer, so tests that build a fresh console point it there
 * and restore the fixture's console afterwards.
 */
#include "client/gui/ConsoleComponent.h"

#include "client/shell/CommandShell.h"
#include "core/GuardedWorld.h"
#include "core/Settings.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/WorldCatalog.h"
#include "tests/support/client/HeadlessGui.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Mossgrid;
using Mossgrid::Client::ConsoleComponent;
using Strings = std::vector<std::string>;

// Copies the console's input history into a vector so it compares with a Strings literal in one
// expectation.
Strings historyOf(const ConsoleComponent& console) {
    return {console.getHistory().begin(), console.getHistory().end()};
}

class ConsoleTest : public testing::Test {
protected:
    // consoleSize is reset first because a test below changes it through the shell. Both callbacks
    // append what they receive to chat and commands, so a test can check where a submitted line
    // went.
    ConsoleTest() {
        // The store's items are process-wide: start from the default.
        settings->setString("consoleSize", "30");
        // Shell replies such as "30\n" or "Error: Command not found\n" reach the console's entries
        // only through this printer link.
        shell->setPrinter(&console);
        console.chatCallback = [this](const std::string& line) { chat.push_back(line); };
        console.commandCallback = [this](const std::string& line) { commands.push_back(line); };
    }

    // Submits the lines in order, as if typed one after another, which fills the input history
    // oldest first.
    void submitAll(const Strings& lines) {
        for (const std::string& line : lines) {
            console.submit(line);
        }
    }

    // Members are initialised in declaration order, so settings, guarded, generators and the shell
    // are built before console takes *settings and shell.get(); moving console above them would
    // hand it objects not yet constructed.
    std::unique_ptr<Settings> settings = Settings::create();
    GuardedWorld guarded;
    std::unique_ptr<TerrainGeneratorCatalog> generators = TerrainGeneratorCatalog::create();
    std::unique_ptr<CommandShell> shell =
        CommandShell::create(*settings, guarded, WorldCatalog::instance(), *generators);
    ConsoleComponent console{*settings, shell.get()};
    Strings chat;
    Strings commands;
};

// How a routing case opens the console before submitting; the table's visibleAfter column shows
// that Toggle keeps it open after the line while ForInput hides it again.
enum class Opening { Toggle, ForInput };

// One routing row: the submitted line, how the console was opened, which callbacks are set, and
// the expected entries, chat lines, command lines and visibility afterwards.
struct SubmitCase {
    std::string line;
    Opening opening;
    bool chatCallback;
    bool commandCallback;
    Strings entries;
    Strings chat;
    Strings commands;
    bool visibleAfter;
};

TEST_F(ConsoleTest, ASubmittedLineGoesToItsCallbackOrTheShell) {
    // Traces: an empty line adds no entry and reaches no callback; a lone "/" gets an error entry
    // without reaching commandCallback; "/ settings" goes to commandCallback with only the slash
    // removed; without commandCallback the shell answers, e.g. "30\n" for the current consoleSize;
    // plain text goes to chatCallback with no entry, or yields "Chat is unavailable" without one.
    const std::vector<SubmitCase> cases = {
        {"", Opening::ForInput, true, true, {}, {}, {}, false},
        {"", Opening::Toggle, true, true, {}, {}, {}, true},
        {"/", Opening::Toggle, true, true, {"/", "Error: Empty command"}, {}, {}, true},
        {"/ settings", Opening::ForInput, true, true, {"/ settings"}, {}, {" settings"}, false},
        {"/world.clear", Opening::Toggle, true, true, {"/world.clear"}, {}, {"world.clear"}, true},
        {"/settings.consoleSize",
         Opening::Toggle,
         true,
         false,
         {"/settings.consoleSize", "30\n"},
         {},
         {},
         true},
        {"/nothing",
         Opening::ForInput,
         true,
         false,
         {"/nothing", "Error: Command not found\n"},
         {},
         {},
         false},
        {"hello there", Opening::ForInput, true, true, {}, {"hello there"}, {}, false},
        {"hello", Opening::Toggle, false, true, {"Chat is unavailable"}, {}, {}, true},
    };
    for (const SubmitCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh console per row keeps entries, history and visibility from leaking between rows,
        // and the shell must print into it rather than into the fixture's console.
        ConsoleComponent fresh(*settings, shell.get());
        shell->setPrinter(&fresh);
        chat.clear();
        commands.clear();
        if (c.chatCallback) {
            fresh.chatCallback = [this](const std::string& line) { chat.push_back(line); };
        }
        if (c.commandCallback) {
            fresh.commandCallback = [this](const std::string& line) { commands.push_back(line); };
        }
        // Starting hidden puts both opening paths on the same footing, so visibleAfter reflects
        // only the opening and the submission.
        fresh.visible = false;
        if (c.opening == Opening::Toggle) {
            fresh.toggle();
        } else {
            fresh.openForInput();
        }
        fresh.submit(c.line);
        EXPECT_EQ(fresh.getLines(), c.entries);
        EXPECT_EQ(chat, c.chat);
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(fresh.visible, c.visibleAfter);
        // closeAfterSubmit is expected false once the line has been handled, in each row of the
        // table.
        EXPECT_FALSE(fresh.closeAfterSubmit);
        // The submitted line, even an empty one, is recorded once in the history.
        EXPECT_EQ(historyOf(fresh), Strings{c.line});
    }
    // Points the shell back at the fixture's console, since fresh goes out of scope with each
    // iteration.
    shell->setPrinter(&console);
}

// With neither a shell nor a command callback, a command is echoed and followed by "Commands are
// unavailable"; completion returns nothing and adds no entry, so exactly two entries remain.
TEST_F(ConsoleTest, WithoutShellOrCommandCallbackACommandIsReportedUnavailable) {
    ConsoleComponent bare(*settings, nullptr);
    bare.submit("/settings.consoleSize");
    EXPECT_EQ(bare.getLines(), (Strings{"/settings.consoleSize", "Commands are unavailable"}));
    EXPECT_EQ(bare.completeCommand("/se"), std::nullopt);
    EXPECT_EQ(bare.getLines().size(), 2u);
}

// Entries are stored as given, an embedded newline and an empty string included, and print adds an
// entry just as addLine does; getText puts a newline after each entry, giving "a\nb\n\nc\n".
TEST_F(ConsoleTest, EntriesAreShownUnchangedEachOnItsOwnLines) {
    console.addLine("a\nb");
    console.addLine("");
    console.print("c");
    EXPECT_EQ(console.getLines(), (Strings{"a\nb", "", "c"}));
    EXPECT_EQ(console.getText(), "a\nb\n\nc\n");
}

// Entry i is "entry i" plus i % 7 dots. Of 3500 prints the last 1000 stay, so the first kept is
// entry 2500 with 2500 % 7 = 1 dot and the last is entry 3499 with 3499 % 7 = 6 dots.
TEST_F(ConsoleTest, KeepsTheNewestThousandEntries) {
    // Far past the limit, so that the dropped entries' text is let go too.
    for (int i = 0; i < 3500; ++i) {
        console.print("entry " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.'));
    }
    const Strings lines = console.getLines();
    ASSERT_EQ(lines.size(), ConsoleComponent::entryLimit);
    EXPECT_EQ(lines.front(), "entry 2500" + std::string(1, '.'));
    EXPECT_EQ(lines.back(), "entry 3499" + std::string(6, '.'));
    // getText must equal the kept entries each followed by a newline, so dropped entries leave
    // nothing in the text.
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    EXPECT_EQ(console.getText(), text);
}

// An entry over entryByteLimit is cut to at most that many bytes, and a multi-byte UTF-8 sequence
// crossing the limit is dropped whole. limit-1 'a's plus the three-byte euro would end at limit+2,
// so limit-1 bytes stay. limit-3 'a's plus euro end exactly at limit, so the cut falls before 'b'
// and keeps limit bytes. limit-2 'a's plus the four-byte smiley keep limit-2.
TEST_F(ConsoleTest, ALongEntryIsCutAtACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC", smiley = "\xF0\x9F\x98\x80";
    const std::size_t limit = ConsoleComponent::entryByteLimit;
    const struct {
        const char* name;
        std::string entry;
        std::size_t kept;
    } cases[] = {
        {"exactly the limit", std::string(limit, 'a'), limit},
        {"one byte over", std::string(limit + 1, 'a'), limit},
        {"a character across the limit", std::string(limit - 1, 'a') + euro, limit - 1},
        {"a character ending at the limit", std::string(limit - 3, 'a') + euro + "b", limit},
        {"a four-byte character across the limit", std::string(limit - 2, 'a') + smiley, limit - 2},
        {"a 16 MiB chat line", "[Mallory] " + std::string(16u << 20, 'x'), limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleComponent fresh(*settings, nullptr);
        fresh.print(c.entry);
        // A second entry shows the cut part of the first does not turn into an entry of its own.
        fresh.print("next");
        EXPECT_EQ(fresh.getLines(), (Strings{c.entry.substr(0, c.kept), "next"}));
    }
}

// With no history both directions return nothing. After a, b, c, going up gives c, b, a, then
// wraps to c; going down from c wraps to the oldest, a, then b.
TEST_F(ConsoleTest, UpAndDownRecallEarlierLinesWrappingAtBothEnds) {
    EXPECT_EQ(console.recallHistory(true), std::nullopt);
    EXPECT_EQ(console.recallHistory(false), std::nullopt);

    submitAll({"a", "b", "c"});
    const std::vector<std::pair<bool, std::string>> steps = {
        {true, "c"}, {true, "b"}, {true, "a"}, {true, "c"}, {false, "a"}, {false, "b"},
    };
    for (const auto& [older, expected] : steps) {
        EXPECT_EQ(console.recallHistory(older), expected);
    }
    // A submission starts the recall again from the newest line.
    console.submit("d");
    EXPECT_EQ(console.recallHistory(true), "d");
    console.submit("e");
    // After "e", recall starts again from the newest end, so going down wraps straight to the
    // oldest line, a.
    EXPECT_EQ(console.recallHistory(false), "a");
}

TEST_F(ConsoleTest, AFullHistoryKeepsTheNewestLinesAndDownWraps) {
    for (int i = 0; i <= 100; ++i) {
        console.submit("line " + std::to_string(i));
    }
    ASSERT_EQ(console.getHistory().size(), 100u);
    EXPECT_EQ(console.getHistory().front(), "line 1");
    EXPECT_EQ(console.getHistory().back(), "line 100");
    EXPECT_EQ(console.recallHistory(false), "line 1");
    EXPECT_EQ(console.recallHistory(true), "line 100");
    EXPECT_EQ(console.recallHistory(true), "line 99");

    console.submit("line 101");
    EXPECT_EQ(console.recallHistory(true), "line 101");
    EXPECT_EQ(console.recallHistory(false), "line 2");
}

// Input that is empty or lacks the leading slash gets no replacement and no entry. A prefix with
// one match is returned as the replacement, e.g. "/se" becomes "/settings". Several matches give
// no replacement and one entry listing each candidate followed by a newline. "/x", with no match,
// adds a single empty entry.
TEST_F(ConsoleTest, TabCompletesOneCandidateOrListsThem) {
    const struct {
        std::string input;
        std::optional<std::string> replacement;
        Strings printed;
    } cases[] = {
        {"settings", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"/world.g", "/world.generators", {}},
        {"/se", "/settings", {}},
        {"/", std::nullopt, {"/settings\n/world\n"}},
        {"/settings.co", std::nullopt, {"/settings.collisions\n/settings.consoleSize\n"}},
        {"/x", std::nullopt, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ConsoleComponent fresh(*settings, shell.get());
        shell->setPrinter(&fresh);
        // stderr is captured and thrown away around the completion call, so anything written there
        // stays out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.completeCommand(c.input), c.replacement);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fresh.getLines(), c.printed);
    }
    shell->setPrinter(&console);
}

TEST_F(ConsoleTest, HeightIsTheConsoleSizeInLinesPlusRoomForInputWithinTheScreen) {
    const std::pair<std::string, float> cases[] = {
        {"30", 32.5f * 15.0f}, {"10", 12.5f * 15.0f}, {"0", 2.5f * 15.0f},
        {"-5", 2.5f * 15.0f},  {"70", 1000.0f},       {"2147483647", 1000.0f},
    };
    for (const auto& [size, height] : cases) {
        SCOPED_TRACE(size);
        settings->setString("consoleSize", size);
        ConsoleComponent fresh(*settings, shell.get());
        EXPECT_FLOAT_EQ(fresh.windowHeight(15.0f, 1000.0f), height);
    }
}

// The console drawn in Dear ImGui frames without a window or renderer: keys
// and typed text go in through the library's input state.
class ConsoleDrawTest : public ConsoleTest {
protected:
    enum Key { Enter = 1, Tab, Up, Down };

    ConsoleDrawTest() {
        // KeyMap maps Dear ImGui's named keys to these indexes into io.KeysDown, which press sets
        // and then clears.
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = Enter;
        io.KeyMap[ImGuiKey_Tab] = Tab;
        io.KeyMap[ImGuiKey_UpArrow] = Up;
        io.KeyMap[ImGuiKey_DownArrow] = Down;
        // The input line has the keyboard focus from the second frame on.
        frame();
        frame();
    }

    // Draws the console only while it is visible, so a hidden console takes no input in that
    // frame.
    void frame() {
        gui.frame([this] {
            if (console.visible) {
                console.draw();
            }
        });
    }

    // Queues the UTF-8 text as typed characters, which the next frame delivers to the focused
    // input line.
    void type(const std::string& text) {
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        frame();
    }

    // The key is held for one frame and released in the next, so it counts as a single press;
    // stderr written during both frames is captured and discarded.
    void press(Key key) {
        testing::internal::CaptureStderr();
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
        testing::internal::GetCapturedStderr();
    }

    // Finds the console's window by its title, to read its position, size and scroll state after a
    // frame.
    static ImGuiWindow& window() { return *Mossgrid::Test::HeadlessGui::window("Console"); }

    Mossgrid::Test::HeadlessGui gui;
};

// Enter echoes the typed command as an entry, passes it to commandCallback without its slash and
// empties the input. A second Enter on the empty line still adds an empty line to the history.
TEST_F(ConsoleDrawTest, EnterSubmitsTheTypedLineAndEmptiesIt) {
    type("/settings.consoleSize=10");
    press(Enter);
    EXPECT_EQ(console.getLines(), Strings{"/settings.consoleSize=10"});
    EXPECT_EQ(commands, Strings{"settings.consoleSize=10"});
    press(Enter);
    EXPECT_EQ(historyOf(console), (Strings{"/settings.consoleSize=10", ""}));
}

// With commandCallback cleared the command reaches the shell, which changes consoleSize. The
// window is floor(32.5 font heights) tall for size 30 and floor(12.5) after the change. It is
// anchored to the bottom of the 600-pixel display and spans its 800-pixel width.
TEST_F(ConsoleDrawTest, TheWindowFollowsConsoleSizeFromTheNextFrame) {
    console.commandCallback = nullptr;
    const float fontSize = ImGui::GetFontSize();
    EXPECT_FLOAT_EQ(window().Size.y, std::floor(32.5f * fontSize));
    type("/settings.consoleSize=10");
    press(Enter);
    EXPECT_EQ(settings->getString("consoleSize"), "10");
    EXPECT_FLOAT_EQ(window().Size.y, std::floor(12.5f * fontSize));
    EXPECT_NEAR(window().Pos.y + window().Size.y, 600.0f, 1.0f); // at the bottom, to the pixel
    EXPECT_FLOAT_EQ(window().Size.x, 800.0f);
}

// Tab replaces "/world.g" with its single match "/world.generators". Up recalls that submitted
// line, and the typed ".flatGrass" is appended to it, so the second command is the recalled text
// plus the suffix.
TEST_F(ConsoleDrawTest, TabAndUpReplaceTheInputLine) {
    type("/world.g");
    press(Tab);
    press(Enter);
    EXPECT_EQ(commands, Strings{"world.generators"});
    press(Up);
    type(".flatGrass");
    press(Enter);
    EXPECT_EQ(commands, (Strings{"world.generators", "world.generators.flatGrass"}));
}

// Two hundred entries overflow the window; after two frames the scroll is within one font height
// of its maximum, so the input line at the bottom stays in view.
TEST_F(ConsoleDrawTest, NewEntriesKeepTheInputLineInView) {
    for (int i = 0; i < 200; ++i) {
        console.addLine("entry " + std::to_string(i));
    }
    frame();
    frame();
    EXPECT_GT(window().ScrollMax.y, 0.0f);
    EXPECT_NEAR(window().Scroll.y, window().ScrollMax.y, ImGui::GetFontSize());
}

// openForInput shows a hidden console for one line; a frame is drawn before typing so the input
// line has focus, and after Enter the line goes to chat and the console is hidden again.
TEST_F(ConsoleDrawTest, AConsoleOpenedForOneLineHidesAfterEnter) {
    console.visible = false;
    console.openForInput();
    frame();
    type("hi");
    press(Enter);
    EXPECT_EQ(chat, Strings{"hi"});
    EXPECT_FALSE(console.visible);
}

} // namespace
