// The synthesised sounds against their formulas, worked out here again with
// a generator and a sample conversion of the test's own.

#include "client/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Mossgrid::Client::AudioEngine;
using Samples = std::vector<std::int16_t>;

// One 32-bit output as single precision times 2^-32, kept below 1.
struct Draws {
    // Draws reproduces the synthesis generator: an mt19937 started from the given seed.
    explicit Draws(std::uint32_t seed) : g(seed) {}
    float u() {
        // Float rounding can turn a draw near 2^32 into exactly 1, so it is held just below 1.
        const float v = static_cast<float>(g()) * 0x1p-32f;
        return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
    }
    // w maps u onto [−1, 1).
    float w() { return 2.0f * u() - 1.0f; }
    std::mt19937 g;
};

// Values outside [−1, 1] clamp to ±32767, so −32768 is never produced. Others are scaled by 32767
// and rounded to the nearest integer.
std::int16_t sample(float v) {
    if (v < -1.0f) {
        return -32767;
    }
    if (v > 1.0f) {
        return 32767;
    }
    return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}

// This is the time of sample n at 44100 samples a second.
float t(std::size_t n) {
    return static_cast<float>(n) / 44100.0f;
}

// 264600 samples are 6 s. Each sample draws w, then u2, then one extra u only when a drop starts,
// then u4. The extra draw shifts every later one, so the order must match the synthesis exactly.
// low is a one-pole low-pass of w, and w − low keeps the high band.
Samples expectedLightRain() {
    Draws d(1685219706);
    Samples out(264600);
    float low = 0, drops = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = d.w();
        low = 0.82f * low + 0.18f * w;
        const float u2 = d.u();
        // drops decays every sample and jumps by between 0.2 and 0.48 when u2 falls below 0.00035.
        drops = 0.9987f * drops;
        if (u2 < 0.00035f) {
            drops += 0.2f + 0.28f * d.u();
        }
        const float high = (w - low) * 0.045f;
        const float u4 = d.u();
        out[n] = sample(high + (2 * u4 - 1) * drops * 0.3f);
    }
    return out;
}

// This sums three parts: the high band above low, the band between low and the much slower rumble,
// and decaying drops started with probability 0.00065.
Samples expectedHeavyRain() {
    Draws d(1918986606);
    Samples out(264600);
    float rumble = 0, low = 0, drops = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = d.w();
        rumble = 0.997f * rumble + 0.003f * w;
        low = 0.92f * low + 0.08f * w;
        const float u2 = d.u();
        drops = 0.9991f * drops;
        if (u2 < 0.00065f) {
            drops += 0.25f + 0.4f * d.u();
        }
        const float u4 = d.u();
        out[n] = sample((w - low) * 0.22f + (low - rumble) * 0.65f + (2 * u4 - 1) * drops * 0.23f);
    }
    return out;
}

// The band between the fast and slow low-passes is scaled by a sine that swings its factor between
// 0.4 and 0.8. Rare splashes add decaying noise.
Samples expectedSurfaceWater() {
    Draws d(2002875506);
    Samples out(264600);
    float slow = 0, low = 0, splash = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = d.w();
        slow = 0.9994f * slow + 0.0006f * w;
        low = 0.86f * low + 0.14f * w;
        const float u2 = d.u();
        splash = 0.99955f * splash;
        if (u2 < 0.00012f) {
            splash += 0.25f + 0.25f * d.u();
        }
        const float band = (low - slow) * 0.28f * (0.6f + 0.2f * std::sin(2.0734513f * t(n)));
        const float u4 = d.u();
        out[n] = sample(band + (2 * u4 - 1) * splash * 0.12f);
    }
    return out;
}

// Each sample draws for the rumble and then a trigger. On a trigger, two more draws set a new
// amplitude of 0.22 to 0.40 and a frequency of 420 to 940; otherwise the amplitude decays. The
// phase accumulates 2πf / 44100, so a frequency change never jumps the wave.
Samples expectedUnderwater() {
    Draws d(1970168946);
    Samples out(264600);
    float rumble = 0, a = 0, f = 600, phase = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        rumble = 0.996f * rumble + 0.004f * (2 * d.u() - 1);
        if (d.u() < 0.00008f) {
            a = 0.22f + 0.18f * d.u();
            f = 420 + 520 * d.u();
        } else {
            a = 0.99945f * a;
        }
        phase += 2 * 3.14159265f * f / 44100;
        out[n] = sample(std::sin(phase) * a + 0.78f * rumble + 0.035f * std::sin(339.29202f * t(n)));
    }
    return out;
}

// 6174 samples are 0.14 s: a sine plus noise under an exp(−31t) envelope.
Samples expectedPlaceSound() {
    Draws d(1886151011);
    Samples out(6174);
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] = sample((0.48f * std::sin(659.7345f * t(n)) + 0.28f * d.w()) * std::exp(-31 * t(n)));
    }
    return out;
}

// 13230 samples are 0.3 s: low-passed noise decaying as exp(−10t).
Samples expectedRemoveSound() {
    Draws d(1919249782);
    Samples out(13230);
    float low = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        low = 0.58f * low + 0.42f * d.w();
        float v = std::exp(-10 * t(n)) * low * 0.42f;
        // 1543 samples end just before 0.035 s, so the crack's linear fade stays positive until it
        // stops.
        if (n < 1543) {
            v += (2 * d.u() - 1) * (1 - t(n) / 0.035f) * 0.3f;
        }
        out[n] = sample(v);
    }
    return out;
}

struct SoundCase {
    const char* name;
    std::function<Samples()> synthesize;
    std::function<Samples()> expected;
    std::size_t length;
};

// The name alone: the discovered test names carry what this prints, so it
// must be the same in every build (never the functions' addresses).
void PrintTo(const SoundCase& c, std::ostream* out) {
    *out << c.name;
}

class SynthesisedSound : public testing::TestWithParam<SoundCase> {};

// The first and last samples give quick messages. The loop then reports the index of the first
// differing sample, which equals the size when all of them match.
TEST_P(SynthesisedSound, FollowsItsFormulaFromFirstToLastSample) {
    const Samples got = GetParam().synthesize();
    const Samples want = GetParam().expected();
    ASSERT_EQ(got.size(), GetParam().length);
    ASSERT_EQ(want.size(), GetParam().length);
    EXPECT_EQ(got.front(), want.front());
    EXPECT_EQ(got.back(), want.back());
    std::size_t firstDifference = 0;
    while (firstDifference < got.size() && got[firstDifference] == want[firstDifference]) {
        ++firstDifference;
    }
    EXPECT_EQ(firstDifference, got.size()) << "first differing sample";
}

INSTANTIATE_TEST_SUITE_P(
    AllSix, SynthesisedSound,
    testing::Values(
        SoundCase{"LightRain", AudioEngine::synthesizeLightRain, expectedLightRain, 264600},
        SoundCase{"HeavyRain", AudioEngine::synthesizeHeavyRain, expectedHeavyRain, 264600},
        SoundCase{"SurfaceWater", AudioEngine::synthesizeSurfaceWater, expectedSurfaceWater, 264600},
        SoundCase{"Underwater", AudioEngine::synthesizeUnderwater, expectedUnderwater, 264600},
        SoundCase{"PlaceSound", AudioEngine::synthesizePlaceSound, expectedPlaceSound, 6174},
        SoundCase{"RemoveSound", AudioEngine::synthesizeRemoveSound, expectedRemoveSound, 13230}));

// The engine makes the six side by side; each must land in its own slot.
TEST(SynthesisedSound, MadeTogetherEachSoundLandsInItsSlot) {
    // synthesizeAll returns the six sounds in slot order, which must equal each made alone.
    const auto all = AudioEngine::synthesizeAll();
    EXPECT_EQ(all[0], AudioEngine::synthesizeLightRain());
    EXPECT_EQ(all[1], AudioEngine::synthesizeHeavyRain());
    EXPECT_EQ(all[2], AudioEngine::synthesizeSurfaceWater());
    EXPECT_EQ(all[3], AudioEngine::synthesizeUnderwater());
    EXPECT_EQ(all[4], AudioEngine::synthesizePlaceSound());
    EXPECT_EQ(all[5], AudioEngine::synthesizeRemoveSound());
}

// The first samples by hand: at t = 0 the placement is its noise alone and
// the removal its filtered noise plus the full crack.
TEST(SynthesisedSound, FirstSamplesOfTheOneShotsByHand) {
    Draws place(1886151011);
    EXPECT_EQ(AudioEngine::synthesizePlaceSound().front(), sample(0.28f * place.w()));

    Draws remove(1919249782);
    // The removal's low-pass starts at 0, so its first value is 0.42·w. The crack's draw comes
    // after the low-pass draw.
    const float low = 0.42f * remove.w();
    const float crack = 2 * remove.u() - 1;
    EXPECT_EQ(AudioEngine::synthesizeRemoveSound().front(), sample(low * 0.42f + crack * 0.3f));
}

} // namespace
