/*
 * Tests GuiManager and the font and text helpers by drawing Dear ImGui frames into a 200 × 150
 * offscreen target. Each test registers Probe components whose draw runs a lambda, so a test can
 * record draw order, flip visibility or issue ImGui calls inside a live frame. The Gui fixture
 * owns the GL context, target and manager, and points the font loader at the test fonts for the
 * whole test. render() clears to black and runs one interface frame, so brightPixels sees only
 * what that frame drew.
 */
#include "client/gui/GuiManager.h"
#include "client/gui/Fonts.h"
#include "client/gui/GuiComponent.h"
#include "client/gui/ScopedFont.h"
#include "client/gui/TextCentered.h"
#include "tests/support/TempDir.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Mossgrid::Client::GuiComponent;
using Mossgrid::Client::GuiManager;
using Mossgrid::Client::loadFont;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;
using Mossgrid::Test::TempDir;

// Lets a test run arbitrary code at the point where the manager calls draw(). Reassigning a Probe
// swaps the body while the manager keeps the same pointer.
class Probe : public GuiComponent {
public:
    explicit Probe(std::function<void()> body) : m_body(std::move(body)) {}
    void draw() override { m_body(); }

private:
    std::function<void()> m_body;
};

// The interface over a 200 × 150 window, drawn into an offscreen target of the
// same size cleared to black.
class Gui : public ::testing::Test {
protected:
    // The fonts directory is switched before any loadFont call in the test body, and the
    // destructor puts back "fonts" so later fixtures start from the same directory.
    Gui() {
        ImGui::GetIO().IniFilename = nullptr; // no imgui.ini from tests
        Mossgrid::Client::setFontsDirectory(Mossgrid::Test::fontsDirectory().string());
    }
    ~Gui() override { Mossgrid::Client::setFontsDirectory("fonts"); }

    // Depth is cleared with colour so no earlier frame can hide this one's drawing.
    void render() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gui.render();
    }

    // Pixels bright enough to be text.
    int brightPixels() const {
        // readRgb gives three bytes per pixel. A pixel counts only when all three channels exceed
        // 150, which near-white text on the black clear meets.
        const auto pixels = target.readRgb();
        int count = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            count += (pixels[i] > 150 && pixels[i + 1] > 150 && pixels[i + 2] > 150) ? 1 : 0;
        }
        return count;
    }

    // Pinning the window at the origin at full target size keeps its text inside the read-back
    // area. The inner block pops the font before End, and a null font keeps the current one, as
    // the font test checks.
    static void window(const char* title, ImFont* font = nullptr) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 150));
        ImGui::Begin(title);
        {
            Mossgrid::Client::ScopedFont scoped(font);
            ImGui::TextUnformatted("Mossgrid Mossgrid");
        }
        ImGui::End();
    }

    // Declaration order matters: the context exists before the target and the manager that takes
    // its window.
    GlContext context{200, 150};
    OffscreenTarget target{200, 150};
    GuiManager gui{context.window()};
};

// Trace of frame one: first shows b and hides c before their turns, so b draws and c is skipped;
// last hides a after a has drawn. Frame two: a is hidden, giving first, b, d, last.
TEST_F(Gui, ComponentsDrawInRegistrationOrderWhileVisible) {
    std::vector<std::string> drawn;
    Probe a([&] { drawn.push_back("a"); });
    Probe b([&] { drawn.push_back("b"); });
    Probe c([&] { drawn.push_back("c"); });
    Probe d([&] { drawn.push_back("d"); });
    b.visible = false;
    // The flag counts when a window's turn comes: a shows b and hides c in the
    // same frame; d hides a, which was already drawn.
    Probe first([&] {
        drawn.push_back("first");
        b.visible = true;
        c.visible = false;
    });
    Probe last([&] {
        drawn.push_back("last");
        a.visible = false;
    });
    // The order of this list is the registration order checked below.
    for (GuiComponent* component : std::initializer_list<GuiComponent*>{&first, &a, &b, &c, &d, &last}) {
        gui.addComponent(component);
    }

    const int frame = ImGui::GetFrameCount();
    render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"first", "a", "b", "d", "last"}));
    drawn.clear();
    render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"first", "b", "d", "last"}));
    EXPECT_EQ(ImGui::GetFrameCount(), frame + 2); // one interface frame per render
}

// A frame whose only component is hidden must still produce valid draw data and leave every pixel
// black.
TEST_F(Gui, FrameWithoutVisibleWindowsAndStateRestored) {
    Probe hidden([] { window("Hidden"); });
    hidden.visible = false;
    Probe shown([] { window("Shown"); });
    gui.addComponent(&hidden);
    render();
    EXPECT_TRUE(ImGui::GetDrawData()->Valid);
    EXPECT_EQ(brightPixels(), 0);

    // The backend changes blending, the depth test and more while it draws.
    gui.addComponent(&shown);
    // The pass state is set as the world pass leaves it, so isRestoredPassState can confirm that
    // the interface pass put it back.
    Mossgrid::Test::applyRestoredPassState();
    render();
    EXPECT_GT(brightPixels(), 20);
    EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Gui, UnusableFontFilesGiveNoFontAndTheWindowStillDraws) {
    TempDir dir;
    TempDir::writeFile(dir / "Empty.ttf", "");
    std::filesystem::create_directory(dir / "Folder.ttf");
    struct Case {
        std::filesystem::path directory;
        const char* file;
    };
    // Four ways to fail: no directory, no file, an empty file, and a directory with a font's name.
    const Case cases[] = {
        {dir / "missing", "OpenSans-Regular.ttf"},
        {dir.path(), "Missing.ttf"},
        {dir.path(), "Empty.ttf"},
        {dir.path(), "Folder.ttf"},
    };
    for (const Case& c : cases) {
        Mossgrid::Client::setFontsDirectory(c.directory.string());
        EXPECT_EQ(loadFont(c.file, 15.0f), nullptr) << c.directory << " " << c.file;
    }

    // The loop left the directory at dir, which has no OpenSans file, so this load also fails and
    // the window below exercises drawing with a null font.
    ImFont* font = loadFont("OpenSans-Regular.ttf", 15.0f);
    ASSERT_EQ(font, nullptr);
    Probe probe([&] { window("Plain", font); });
    gui.addComponent(&probe);
    render();
    EXPECT_GT(brightPixels(), 20);
}

// Skipped rather than failed when the fonts are not installed.
TEST_F(Gui, FontsLoadFromTheFontsDirectoryAndArePushedOnlyWhenPresent) {
    if (!std::filesystem::exists(Mossgrid::Test::fontsDirectory() / "OpenSans-Regular.ttf")) {
        GTEST_SKIP() << "no fonts: run scripts/install-fonts";
    }
    ImFont* first = loadFont("OpenSans-Regular.ttf", 15.0f);
    ImFont* second = loadFont("OpenSans-Regular.ttf", 15.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Loading the same file twice gives two separate fonts, not a cached one.
    EXPECT_NE(first, second);

    ImFont* defaultFont = nullptr;
    ImFont* inScope = nullptr;
    ImFont* withNull = nullptr;
    ImFont* inFrame = first;
    Probe probe([&] {
        ImGui::Begin("Fonts");
        defaultFont = ImGui::GetFont();
        {
            Mossgrid::Client::ScopedFont scoped(second);
            inScope = ImGui::GetFont();
        }
        {
            Mossgrid::Client::ScopedFont scoped(nullptr);
            withNull = ImGui::GetFont();
        }
        ImGui::End();
        inFrame = loadFont("OpenSans-Regular.ttf", 15.0f); // the atlas is locked in a frame
    });
    gui.addComponent(&probe);
    render();
    EXPECT_EQ(defaultFont, first); // the first font loaded is the default one
    EXPECT_EQ(inScope, second);
    EXPECT_EQ(withNull, first);
    EXPECT_EQ(inFrame, nullptr);
    EXPECT_EQ(first->FontSize, 15.0f);

    // A font loaded after the first frame is drawn with too.
    ImFont* late = loadFont("OpenSans-Regular.ttf", 24.0f);
    ASSERT_NE(late, nullptr);
    // The manager still holds &probe, so the next render runs this new body with the 24 px font.
    probe = Probe([&] { window("Late", late); });
    render();
    EXPECT_GT(brightPixels(), 20);
}

// Example: if "Mossgrid" measures 60 px in the 180 px window, its left edge should sit at (180 −
// 60) / 2 = 60 px, within 1 px. The 5000-character line must keep its full measured width, so it
// is neither clipped nor shortened.
TEST_F(Gui, TextCenteredSitsInTheMiddleAndIsNeverCut) {
    const std::string longText(5000, 'x');
    struct Result {
        float left = -1.0f;
        float width = -1.0f;
        float expectedWidth = 0.0f;
    };
    Result shortResult;
    Result longResult;
    Probe probe([&] {
        window("Centred");
        // This second window overlaps the first at the origin but is narrower, which gives the
        // centring a 180 px reference.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(180, 100));
        ImGui::Begin("Centred text");
        for (auto [text, result] :
             {std::pair{std::string("Mossgrid"), &shortResult}, {longText, &longResult}}) {
            Mossgrid::Client::textCentered(text);
            result->left = ImGui::GetItemRectMin().x - ImGui::GetWindowPos().x;
            result->width = ImGui::GetItemRectSize().x;
            result->expectedWidth = ImGui::CalcTextSize(text.c_str()).x;
        }
        ImGui::End();
    });
    gui.addComponent(&probe);
    render();
    EXPECT_NEAR(shortResult.left, (180.0f - shortResult.expectedWidth) * 0.5f, 1.0f);
    EXPECT_NEAR(longResult.width, longResult.expectedWidth, 1.0f);
    EXPECT_GT(longResult.width, 5000.0f);
}

} // namespace
