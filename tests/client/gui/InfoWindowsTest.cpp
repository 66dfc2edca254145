/*
 * Tests the smaller windows: the help table's two-column key layout, the splash screen's version
 * line, and the block menu's items, clicks and placement. It also checks the centring rule for
 * info windows and where the survival HUD, target and debug windows sit. Windows are drawn in
 * headless Dear ImGui frames, at 800 × 600 unless a test gives another size.
 */
#include "client/gui/BlockMenuComponent.h"
#include "client/gui/DebugInfoComponent.h"
#include "client/gui/HelpComponent.h"
#include "client/gui/SplashScreenComponent.h"
#include "client/gui/SurvivalHudComponent.h"
#include "client/gui/TargetInfoComponent.h"
#include "client/gui/WindowPlacement.h"
#include "client/play/Raycast.h"
#include "core/Player.h"
#include "core/WorldCatalog.h"
#include "tests/support/client/HeadlessGui.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::HeadlessGui;

// Each help line is a key padded with blanks to helpKeyWidth and then its description: a blank
// just before helpKeyWidth and a non-blank at it means the key leaves at least one blank and the
// description starts right after the column.
TEST(HelpTable, KeysArePaddedToOneColumn) {
    const std::vector<HelpSection>& sections = helpSections();
    std::vector<std::string> headings;
    std::vector<std::size_t> sizes;
    for (const HelpSection& s : sections) {
        headings.push_back(s.heading);
        sizes.push_back(s.lines.size());
        for (const std::string& line : s.lines) {
            // Every description starts in column 21, after at least one blank.
            ASSERT_GT(line.size(), helpKeyWidth) << line;
            EXPECT_EQ(line[helpKeyWidth - 1], ' ') << line;
            EXPECT_NE(line[helpKeyWidth], ' ') << line;
        }
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Movement", "Camera", "Survival", "Building / Materials",
                                                  "Chat / Commands", "UI"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 1, 8, 9, 4}));
    EXPECT_EQ(sections.front().lines.front(), "W / A / S / D        Move / swim toward view");
    EXPECT_EQ(sections.back().lines[2], "`" + std::string(20, ' ') + "Toggle console");
    // A key as wide as the column or wider is kept whole.
    EXPECT_EQ(helpLine(std::string(21, 'k'), "d"), std::string(21, 'k') + "d");
    // The window draws the key and the description in two columns.
    EXPECT_EQ(helpKeyText(sections.front().lines.front()), "W / A / S / D");
    // helpKeyText and helpDescriptionText split a line back into the key without its padding and
    // the description.
    EXPECT_EQ(helpDescriptionText(sections.front().lines.front()), "Move / swim toward view");
    EXPECT_EQ(helpKeyText(sections.back().lines[2]), "`");
    EXPECT_EQ(helpDescriptionText(sections.back().lines[2]), "Toggle console");
}

// Constructing the splash screen writes a lowercase "version:" line to stderr, while
// splashVersionLine gives the capitalised form shown in the window; the screen starts visible.
TEST(Splash, ConstructorWritesTheVersionToStandardError) {
    testing::internal::CaptureStderr();
    SplashScreenComponent splash;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "version: 2026-08-12\n");
    EXPECT_EQ(splashVersionLine(), "Version: 2026-08-12");
    EXPECT_TRUE(splash.visible);
}

// The block menu in a 800 × 600 display.
class BlockMenuTest : public testing::Test {
protected:
    // One frame is drawn up front so the menu's window exists before tests look it up; onSelect
    // records each choice made.
    BlockMenuTest() {
        menu.onSelect = [this](BlockType type) { chosen.push_back(type); };
        gui.frame(draw());
    }

    std::function<void()> draw() {
        return [this] {
            if (menu.visible) {
                menu.draw();
            }
        };
    }

    // The middle of menu item `index` in the window as last drawn.
    static ImVec2 itemCentre(int index) {
        const ImGuiWindow* window = HeadlessGui::window("Block menu");
        // Rows are one font height plus the vertical item spacing apart; the point is 20 pixels in
        // from the content's left edge and half a font height into row index, inside that item's
        // text.
        const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(window->DC.CursorStartPos.x + 20.0f, window->DC.CursorStartPos.y +
                                                               line * static_cast<float>(index) +
                                                               ImGui::GetFontSize() / 2);
    }

    HeadlessGui gui;
    BlockMenuComponent menu{WorldCatalog::instance()};
    std::vector<BlockType> chosen;
};

// Starting from Grass, clicking item i after a frame that shows the menu selects expected[i],
// reports it to onSelect and hides the menu. A click on a sixth row hits no item and leaves the
// menu open with nothing chosen.
TEST_F(BlockMenuTest, ItemsAreTheFivePlaceableTypesInOrder) {
    EXPECT_EQ(menu.selectedType, BlockType::Grass);
    const BlockType expected[] = {BlockType::Rock, BlockType::Grass, BlockType::Water, BlockType::Soil,
                                  BlockType::Crop};
    for (int i = 0; i < 5; ++i) {
        menu.visible = true;
        // A frame with the menu shown comes before each click so the window's layout, which
        // itemCentre reads, is current.
        gui.frame(draw());
        gui.click(itemCentre(i), draw());
        EXPECT_FALSE(menu.visible) << i;
        EXPECT_EQ(menu.selectedType, expected[i]);
    }
    EXPECT_EQ(chosen, std::vector<BlockType>(std::begin(expected), std::end(expected)));

    // Below the fifth item there is nothing to choose.
    menu.visible = true;
    gui.frame(draw());
    gui.click(itemCentre(5), draw());
    EXPECT_TRUE(menu.visible);
    EXPECT_EQ(chosen.size(), 5u);
}

// Clicking item 1, Grass, which is already selected, still calls onSelect on both clicks; select
// also works with onSelect cleared.
TEST_F(BlockMenuTest, ChoosingTheSelectedTypeAgainCallsBack) {
    gui.click(itemCentre(1), draw());
    menu.visible = true;
    gui.frame(draw());
    gui.click(itemCentre(1), draw());
    EXPECT_EQ(chosen, (std::vector<BlockType>{BlockType::Grass, BlockType::Grass}));
    EXPECT_FALSE(menu.visible);

    // Without a callback the choice is still taken.
    menu.onSelect = nullptr;
    menu.select(BlockType::Rock);
    EXPECT_EQ(menu.selectedType, BlockType::Rock);
}

// The first frame centres the 200 × 300 menu in the 800 × 600 display at ((800 - 200) / 2, (600 -
// 300) / 2) = (300, 150). After the user moves it to (10, 20), a hidden frame and a shown one
// leave it there instead of centring it again.
TEST_F(BlockMenuTest, OpensCentredOnceThenWhereTheUserLeftIt) {
    const ImGuiWindow* window = HeadlessGui::window("Block menu");
    EXPECT_FLOAT_EQ(window->Pos.x, (800.0f - 200.0f) / 2.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, (600.0f - 300.0f) / 2.0f);
    EXPECT_FLOAT_EQ(window->Size.x, 200.0f);

    ImGui::SetWindowPos("Block menu", ImVec2(10.0f, 20.0f));
    menu.visible = false;
    gui.frame(draw());
    menu.visible = true;
    gui.frame(draw());
    EXPECT_FLOAT_EQ(window->Pos.x, 10.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 20.0f);
}

// centredWithin centres the size in the screen after shrinking it to fit. 1280 × 800 with 560 ×
// 520 gives (360, 140). On 640 × 480, x is (640 - 560) / 2 = 40 and the height is cut to 480 at y
// = 0. On 400 × 300 both sides are cut to the screen at the origin.
TEST(InfoWindowLayout, CentredWindowsFirstOpenWithinTheScreen) {
    const struct {
        ImVec2 screen, size, position, fitted;
    } cases[] = {
        {{1280, 800}, {560, 520}, {360, 140}, {560, 520}},
        {{640, 480}, {560, 520}, {40, 0}, {560, 480}}, // the title bar stays in sight
        {{400, 300}, {560, 520}, {0, 0}, {400, 300}},
    };
    for (const auto& c : cases) {
        const WindowPlacement placement = centredWithin(c.screen, c.size);
        EXPECT_FLOAT_EQ(placement.position.x, c.position.x) << c.screen.x;
        EXPECT_FLOAT_EQ(placement.position.y, c.position.y) << c.screen.x;
        EXPECT_FLOAT_EQ(placement.size.x, c.fitted.x) << c.screen.x;
        EXPECT_FLOAT_EQ(placement.size.y, c.fitted.y) << c.screen.x;
    }

    // The help window follows the same rule in a 240-pixel-high display: it opens at the top, cut
    // to the screen's height.
    HeadlessGui gui(640.0f, 240.0f);
    HelpComponent help;
    gui.frame([&] { help.draw(); });
    const ImGuiWindow* window = HeadlessGui::window("Help / Controls");
    EXPECT_FLOAT_EQ(window->Pos.y, 0.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 240.0f);
}

// The HUD is a 256-wide window centred across the screen, its top 29 + 20 pixels above the bottom.
// The target window is centred on x = 400 with its top 18 pixels below the middle. The debug
// window is a third of the width and 100 high, drawn with a null mutex.
TEST(InfoWindowLayout, HudTargetAndDebugSitWhereThePlayerLooks) {
    HeadlessGui gui;
    SurvivalHudComponent hud;
    Net::SurvivalStatus status;
    status.enabled = true;
    status.health = 100.0;
    status.maxHealth = 100.0;
    hud.setStatus(status); // no water: a warning line over the icons
    TargetInfoComponent target(WorldCatalog::instance());
    RaycastResult hit;
    hit.hit = true;
    // A water block hit gives the target window a block to describe.
    hit.block = BlockData(BlockType::Water);
    target.update(hit);
    DebugInfoComponent debug;
    Player player(1);
    debug.setPlayer(&player, nullptr);

    for (int i = 0; i < 2; ++i) { // an auto-sized window takes its size in its first frame
        gui.frame([&] {
            hud.draw();
            target.draw();
            debug.draw();
        });
    }
    const ImGuiWindow* hudWindow = HeadlessGui::window("Survival status");
    EXPECT_FLOAT_EQ(hudWindow->Pos.x, (800.0f - 256.0f) / 2.0f);
    EXPECT_FLOAT_EQ(hudWindow->Pos.y, 600.0f - 29.0f - 20.0f);

    const ImGuiWindow* targetWindow = HeadlessGui::window("Target information");
    EXPECT_NEAR(targetWindow->Pos.x + targetWindow->Size.x / 2.0f, 400.0f, 1.0f);
    EXPECT_FLOAT_EQ(targetWindow->Pos.y, 300.0f + 18.0f);

    const ImGuiWindow* debugWindow = HeadlessGui::window("Debug Info");
    EXPECT_NEAR(debugWindow->Size.x, 800.0f / 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(debugWindow->Size.y, 100.0f);
    EXPECT_NE(debug.getText().find("Player pos: "), std::string::npos);
}

} // namespace
