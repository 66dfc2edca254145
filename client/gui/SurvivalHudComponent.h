#pragma once

#include "client/gui/GuiComponent.h"
#include "net/EnvironmentMessages.h"

#include <string>

namespace Mossgrid::Client {

// The survival warning above the icon row; kind None shows no line.
struct SurvivalWarning {
    enum class Kind { None, Incapacitated, PackEmpty, Dehydration };

    Kind kind = Kind::None;
    std::string text;

    friend bool operator==(const SurvivalWarning&, const SurvivalWarning&) = default;
};

// "m:ss" of the seconds left, rounded to the nearest whole second first so
// that a countdown never shows 60 seconds ("1:00", not "0:60"); r > 0 expected.
std::string packEmptyCountdown(double remainingSeconds);

// The line for health at or below 0 ("INCAPACITATED"), or an empty pack
// ("PACK EMPTY  m:ss" while grace remains, then "DEHYDRATION DAMAGE").
SurvivalWarning survivalWarning(const Net::SurvivalStatus& status);

// How much of icon `index` (0..9) a fraction in [0, 1] fills: 0 empty, 1 full.
float iconFill(double fraction, int index);

// Ten hearts and ten water drops centred at the bottom of the screen, with a
// warning line above them, while the server reports survival as enabled.
class SurvivalHudComponent : public GuiComponent {
public:
    static constexpr float width = 256.0f;
    static constexpr float heightWithoutWarning = 13.0f;
    static constexpr float heightWithWarning = 29.0f;
    static constexpr float bottomMargin = 20.0f;
    static constexpr float iconSize = 11.0f;
    static constexpr float iconPitch = 12.0f;
    static constexpr int iconCount = 10;

    // Keeps the status and shows the HUD exactly when survival is enabled.
    void setStatus(const Net::SurvivalStatus& status);
    const Net::SurvivalStatus& getStatus() const { return status; }

    static float windowHeight(const Net::SurvivalStatus& status);

    void draw() override;

private:
    Net::SurvivalStatus status;
};

} // namespace Mossgrid::Client
