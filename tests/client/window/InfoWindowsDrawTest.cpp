/*
 * Checks where and how the game's information windows draw by rendering each one alone at 1280 ×
 * 720 over a sky-coloured clear and reading the pixels back. The fixture registers every component
 * hidden, then gives the HUD and the debug window a fixed survival status and a player. draw()
 * switches on just the requested window, renders two frames, can save a screenshot, and returns
 * the pixels flipped so that row 0 is the top. count and notSky then measure rectangles of that
 * image, either against the sky colour or with colour tests.
 */
#include "client/agent/Screenshot.h"
#include "client/gui/BlockMenuComponent.h"
#include "client/gui/DebugInfoComponent.h"
#include "client/gui/Fonts.h"
#include "client/gui/GuiManager.h"
#include "client/gui/HelpComponent.h"
#include "client/gui/SplashScreenComponent.h"
#include "client/gui/SurvivalHudComponent.h"
#include "client/gui/TargetInfoComponent.h"
#include "client/play/Raycast.h"
#include "core/Player.h"
#include "core/WorldCatalog.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/HeadlessGui.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 720;
// This is both the clear colour and the reference colour for notSky.
const std::uint8_t sky[3] = {115, 158, 199};

// A rectangle in screen pixels, top row 0.
struct Rect {
    int left, top, right, bottom; // right and bottom excluded
};

// The information windows as the world object makes them, each drawn alone
// over a sky-coloured 1280 × 720 frame. With MOSSGRID_SCREENSHOT_DIR set, every
// frame checked is also written there as a PPM, to be looked at.
class InfoWindowsDraw : public testing::Test {
protected:
    // Every window starts hidden so that draw() can make exactly one visible.
    InfoWindowsDraw() {
        ImGui::GetIO().IniFilename = nullptr;
        for (GuiComponent* window : windows) {
            window->visible = false;
            gui.addComponent(window);
        }
        // The fixed status is 75 of 100 health, with 1000 ml in a 2000 ml pack and 100 ml of
        // thirst pending. The HUD test's heart and drop counts depend on these numbers.
        Net::SurvivalStatus status;
        status.enabled = true;
        status.health = 75.0;
        status.maxHealth = 100.0;
        status.waterMl = 1000.0;
        status.packCapacityMl = 2000.0;
        status.pendingThirstMl = 100.0;
        status.emptyGraceSeconds = 30.0;
        hud.setStatus(status);
        debug.setStatus(status);
        player.position = {12.5f, 40.0f, -3.25f};
        debug.setPlayer(&player, nullptr);
    }
    ~InfoWindowsDraw() override { setFontsDirectory("fonts"); }

    // Two frames (a new auto-sized window shows from its second), then the
    // pixels, top row first.
    std::vector<std::uint8_t> draw(GuiComponent& window, const std::string& name) {
        // Visibility is chosen by pointer identity, so a window hidden by an earlier call is shown
        // again when requested.
        for (GuiComponent* w : windows) {
            w->visible = w == &window;
        }
        for (int i = 0; i < 2; ++i) {
            glClearColor(sky[0] / 255.0f, sky[1] / 255.0f, sky[2] / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gui.render();
        }
        // GL errors are read only after both frames, and the window name tags any failure.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
        FrameImage frame{screenWidth, screenHeight, target.readRgb()};
        // The test treats any non-empty returned string as a failed write.
        if (const char* dir = std::getenv("MOSSGRID_SCREENSHOT_DIR")) {
            EXPECT_EQ(writeScreenshotFile(std::filesystem::path(dir) / ("mossgrid-" + name + ".ppm"), frame),
                      "");
        }
        // The read-back rows run bottom first, so they are copied from the last to the first.
        // Frame row 719 becomes row 0, which makes Rect coordinates match screen coordinates.
        std::vector<std::uint8_t> topFirst;
        for (int row = screenHeight - 1; row >= 0; --row) {
            const auto begin = frame.rgb.begin() + row * screenWidth * 3;
            topFirst.insert(topFirst.end(), begin, begin + screenWidth * 3);
        }
        return topFirst;
    }

    // pixels must be top-first RGB at the full screen width, and r must lie within the screen, or
    // the index (y × 1280 + x) × 3 runs past the buffer.
    template <typename Test> static int count(const std::vector<std::uint8_t>& pixels, Rect r, Test test) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * screenWidth + x) * 3)];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        }
        return n;
    }

    // A pixel is sky when its summed channel distance is at most 12. For example, (120, 160, 200)
    // differs by 5 + 2 + 1 = 8, so it is still sky.
    static int notSky(const std::vector<std::uint8_t>& pixels, Rect r) {
        return count(pixels, r, [](int red, int green, int blue) {
            return std::abs(red - sky[0]) + std::abs(green - sky[1]) + std::abs(blue - sky[2]) > 12;
        });
    }

    GlContext context{screenWidth, screenHeight};
    OffscreenTarget target{screenWidth, screenHeight};
    GuiManager gui{context.window()};
    // Members initialise in declaration order, so this runs after the GuiManager but before any
    // component below, which therefore sees the test fonts directory if it loads fonts when
    // constructed.
    bool fontsSet = [] {
        setFontsDirectory(Mossgrid::Test::fontsDirectory().string());
        return true;
    }();
    DebugInfoComponent debug;
    TargetInfoComponent targetInfo{WorldCatalog::instance()};
    HelpComponent help;
    BlockMenuComponent blockMenu{WorldCatalog::instance()};
    SplashScreenComponent splash;
    SurvivalHudComponent hud;
    std::vector<GuiComponent*> windows{&debug, &targetInfo, &help, &blockMenu, &splash, &hud};
    Player player{1};
};

TEST_F(InfoWindowsDraw, HudShowsHeartsAndDropsAtTheBottomCentre) {
    const auto pixels = draw(hud, "hud");
    // 256 × 13 px, 20 px above the bottom, centred.
    const int left = (screenWidth - 256) / 2;
    const int top = screenHeight - 13 - 20;
    EXPECT_GT(notSky(pixels, Rect{left, top, left + 256, top + 13}), 500);
    EXPECT_EQ(notSky(pixels, Rect{0, 0, screenWidth, top - 1}), 0);
    const auto red = [](int r, int g, int b) { return r > 180 && g < 80 && b < 80; };
    const auto blue = [](int r, int g, int b) { return r < 40 && b > 170 && b > g + 100; };
    // Three quarters of health: seven and a half red hearts on the left;
    // 900 of 2000 ml to drink: four and a half blue drops on the right.
    EXPECT_GT(count(pixels, Rect{left, top, left + 120, top + 13}, red), 300);
    // The band from 96 to 120 px must have no red, so the hearts stop before it.
    EXPECT_EQ(count(pixels, Rect{left + 96, top, left + 120, top + 13}, red), 0);
    EXPECT_GT(count(pixels, Rect{left + 196, top, left + 256, top + 13}, blue), 150);
    EXPECT_EQ(count(pixels, Rect{left + 136, top, left + 195, top + 13}, blue), 0);

    // With the pack empty the warning line sits above the icons.
    Net::SurvivalStatus status = hud.getStatus();
    status.waterMl = 0.0;
    status.emptySeconds = 0.3;
    hud.setStatus(status);
    const auto warned = draw(hud, "hud-warning");
    // With the warning, the block is 29 px tall, so it starts at 720 − 29 − 20 = 671. The water is
    // 0, so no drop there is blue.
    const int warnedTop = screenHeight - 29 - 20;
    EXPECT_GT(notSky(warned, Rect{left, warnedTop, left + 256, warnedTop + 14}), 100);
    EXPECT_EQ(count(warned, Rect{left, warnedTop, left + 256, warnedTop + 29}, blue), 0);

    // A disabled status must leave the whole frame sky, even though draw() makes the HUD visible.
    status.enabled = false;
    hud.setStatus(status);
    hud.visible = true;
    EXPECT_EQ(notSky(draw(hud, "hud-disabled"), Rect{0, 0, screenWidth, screenHeight}), 0);
}

TEST_F(InfoWindowsDraw, TextWindowsDrawInTheirPlaces) {
    RaycastResult hit;
    hit.hit = true;
    hit.block = BlockData(BlockType::Crop);
    hit.block.setQuantity(200);
    hit.block.setMoisture(10);
    hit.block.setPlantStress(3);
    BlockData soil(BlockType::Soil);
    soil.setMoisture(40);
    targetInfo.update(hit, soil);

    struct Case {
        GuiComponent* window;
        const char* name;
        Rect inside; // mostly covered by the window
        Rect bounds; // nothing drawn outside
    };
    const Case cases[] = {
        {&debug, "debug", Rect{0, 0, 420, 205}, Rect{0, 0, 430, 215}},
        {&targetInfo, "target", Rect{520, 382, 760, 420}, Rect{400, 370, 880, 450}},
        {&help, "help", Rect{370, 110, 910, 610}, Rect{360, 100, 920, 620}},
        {&blockMenu, "block-menu", Rect{490, 220, 790, 500}, Rect{480, 210, 800, 510}},
        {&splash, "splash", Rect{330, 220, 950, 500}, Rect{320, 210, 960, 510}},
    };
    for (const Case& c : cases) {
        const auto pixels = draw(*c.window, c.name);
        const Rect r = c.inside;
        // More than nine tenths of inside must differ from sky. For debug that is 420 × 205 =
        // 86100 px, so more than 77490.
        EXPECT_GT(notSky(pixels, r), (r.right - r.left) * (r.bottom - r.top) * 9 / 10) << c.name;
        // The count over the whole screen equals the count within bounds only when nothing is
        // drawn outside bounds.
        EXPECT_EQ(notSky(pixels, Rect{0, 0, screenWidth, screenHeight}), notSky(pixels, c.bounds)) << c.name;
    }
}

TEST_F(InfoWindowsDraw, TheDebugWindowHoldsEverySurvivalLineWithoutAScrollbar) {
    draw(debug, "debug-survival");
    // HeadlessGui::window looks up ImGui's own record of the window by its title, which gives
    // access to the scrollbar and size fields.
    const ImGuiWindow* window = Mossgrid::Test::HeadlessGui::window("Debug Info");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(debug.getText().find("Survival state: hydrated"), std::string::npos);
    EXPECT_FALSE(window->ScrollbarY);
    EXPECT_GE(window->Size.y, 210.0f);
    // The content must fit within the window height less the padding at top and bottom, which is
    // why there is no scrollbar.
    EXPECT_LE(window->ContentSize.y, window->Size.y - 2.0f * window->WindowPadding.y);
}

} // namespace
