/*
 * Tests the mixer without OpenAL; it turns weather, surroundings and block changes into loop gains
 * and one-shot cues. targetGains maps a rain intensity and an underwater factor to four loop
 * gains, shaped by the cover and water proximity that sampleSurroundings finds by probing the
 * world around the listener. update samples the surroundings at its first call and then after each
 * quarter second of frame time. It also eases the gains toward their targets and counts down the
 * effect cooldown. blockSound chooses a slot, gain and pitch for a block change and starts that
 * cooldown, which drops further cues until it runs out.
 */
#include "client/audio/AudioMixer.h"
#include "client/render/CloudCover.h"

#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/WorldCatalog.h"
#include "core/WorldClass.h"
#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <random>

namespace {

using Mossgrid::BlockData;
using Mossgrid::BlockPos;
using Mossgrid::BlockType;
using Mossgrid::World;
using Mossgrid::Client::AudioMixer;
using Mossgrid::Client::AudioSettings;
using Mossgrid::Client::LoopGains;
using Mossgrid::Client::SoundSlot;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;

// These feed non-finite values into every float input, to check that the mixer treats them as no
// value or as far away.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// With every volume at 1, the expected gains are the bare shares.
AudioSettings fullVolume() {
    return AudioSettings{true, 1.0f, 1.0f, 1.0f, 1.0f};
}

// Builds one cloud centred at (x, z) with the given radius and intensity.
WeatherUpdate rainOver(float x, float z, float intensity, float radius = 10.0f) {
    WeatherUpdate weather;
    weather.clouds.push_back(CloudState{1, x, z, radius, 1.0f, intensity});
    return weather;
}

// The small world (x and z from -16 to 15, y from 0 to 31) with the listener
// in its middle; its position rounds to the cell (0, 10, 0).
class AudioMixerTest : public testing::Test {
protected:
    // put writes one block into the fixture's world. probe runs only the surroundings sampling,
    // with no gain easing and no cooldown countdown.
    void put(int x, int y, int z, BlockType type) { world->setBlock(BlockData(BlockPos{x, y, z}, type)); }
    void probe(AudioMixer& mixer, Gl::Point at) { mixer.sampleSurroundings(*world, at); }

    std::unique_ptr<World> world = Mossgrid::Test::makeSmallWorld();
    Gl::Point listener{0.4f, 10.2f, -0.3f};
};

// Each case below prints as a short text: the discovered test names carry
// what a case prints, so it must be the same in every build (never the
// case's raw bytes, which hold pointers and padding).
struct TargetCase {
    // rain is the intensity and underwater the factor passed straight to targetGains.
    float rain;
    float underwater;
    LoopGains expected; // light rain, heavy rain, surface water, underwater
};

// Google Test finds this PrintTo by argument-dependent lookup, because it sits in the same
// namespace as the case type.
void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << "rain " << c.rain << ", under water " << c.underwater;
}

class RainTargets : public AudioMixerTest, public testing::WithParamInterface<TargetCase> {};

// Each slot is compared on its own, so a failure names the slot index that differs.
TEST_P(RainTargets, FollowTheRainIntensityAndTheUnderwaterFactor) {
    AudioMixer mixer(fullVolume());
    const LoopGains got = mixer.targetGains(GetParam().rain, GetParam().underwater);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], GetParam().expected[i], 1e-6f) << "slot " << i;
    }
}

// The expected light share at intensity 0.35 is 0.35^0.72, about 0.47.
const float lightAt035 = std::pow(0.35f, 0.72f);

// An intensity of 3 or infinity gives the same gains as 1, and an underwater factor of 7 the same
// as 1, so both inputs are capped at 1.
INSTANTIATE_TEST_SUITE_P(Cases, RainTargets,
                         testing::Values(TargetCase{0.0f, 0.0f, {0, 0, 0, 0}},
                                         // At 0.35 only the light loop sounds.
                                         TargetCase{0.35f, 0.0f, {lightAt035, 0, 0, 0}},
                                         // From 1 on, the light share is 0.65 and the heavy 0.85.
                                         TargetCase{1.0f, 0.0f, {0.65f, 0.85f, 0, 0}},
                                         TargetCase{3.0f, 0.0f, {0.65f, 0.85f, 0, 0}},
                                         TargetCase{inf, 0.0f, {0.65f, 0.85f, 0, 0}},
                                         // Under water the rain keeps 4 % and the underwater loop takes over.
                                         TargetCase{1.0f, 1.0f, {0.65f * 0.04f, 0.85f * 0.04f, 0, 0.82f}},
                                         TargetCase{1.0f, 7.0f, {0.65f * 0.04f, 0.85f * 0.04f, 0, 0.82f}},
                                         // Values that are no number count as none.
                                         TargetCase{nan, nan, {0, 0, 0, 0}},
                                         TargetCase{-1.0f, -1.0f, {0, 0, 0, 0}}));

// Water one block beside the listener gives proximity 1, and rock ten cells above gives cover 1.
// Under cover, both rain shares drop to 0.32 of their open-sky values, and the surface-water loop
// sounds at 0.48 only while not under water.
TEST_F(AudioMixerTest, CoverAndNearWaterShapeTheTargetsScaledByTheVolumes) {
    put(1, 10, 0, BlockType::Water);
    put(0, 20, 0, BlockType::Rock);
    AudioMixer full(fullVolume());
    probe(full, listener);
    ASSERT_EQ(full.waterProximity(), 1.0f);
    ASSERT_EQ(full.covered(), 1.0f);
    LoopGains dry = full.targetGains(1.0f, 0.0f);
    EXPECT_NEAR(dry[0], 0.65f * 0.32f, 1e-6f);
    EXPECT_NEAR(dry[1], 0.85f * 0.32f, 1e-6f);
    EXPECT_NEAR(dry[2], 0.48f, 1e-6f);
    EXPECT_EQ(full.targetGains(1.0f, 1.0f)[2], 0.0f);

    // Volumes clamp to [0, 1]; one that is no number silences its part.
    AudioMixer quiet(AudioSettings{true, 0.5f, 4.0f, nan, 0.5f});
    // The first volume of 0.5 halves the light share, giving 0.5 × 0.65 × 0.32 ≈ 0.104. The second
    // volume of 4 does not raise anything. With the third volume NaN, the test expects both
    // surface water and the underwater loop to stay at 0.
    probe(quiet, listener);
    dry = quiet.targetGains(1.0f, 0.0f);
    EXPECT_NEAR(dry[0], 0.5f * 0.65f * 0.32f, 1e-6f);
    EXPECT_EQ(dry[2], 0.0f);
    EXPECT_EQ(quiet.targetGains(0.0f, 1.0f)[3], 0.0f);
}

// The first update eases from 0 as target × (1 − exp(−dt / 0.35)). At dt 0.1 that gives 0.65 ×
// 0.249 ≈ 0.162. A 30 s frame counts as 0.25 s: 0.65 × (1 − exp(−0.714)) ≈ 0.332.
TEST_F(AudioMixerTest, GainsApproachTheirTargetsWithFrameTimeClampedToAQuarterSecond) {
    AudioMixer mixer(fullVolume());
    // A cloud two blocks east with radius 3 covers the listener.
    const WeatherUpdate weather = rainOver(listener.x + 2.0f, listener.z, 1.0f, 3.0f);
    mixer.update(*world, listener, weather, 0.0f, 0.1);
    const float step = 1.0f - std::exp(-0.1f / 0.35f);
    EXPECT_NEAR(mixer.gains()[0], 0.65f * step, 1e-6f);
    EXPECT_NEAR(mixer.gains()[1], 0.85f * step, 1e-6f);

    AudioMixer late(fullVolume());
    late.update(*world, listener, weather, 0.0f, 30.0);
    EXPECT_NEAR(late.gains()[0], 0.65f * (1.0f - std::exp(-0.25f / 0.35f)), 1e-6f);

    // A frame time that is no number moves nothing and breaks nothing after.
    AudioMixer odd(fullVolume());
    // A NaN underwater factor and a NaN frame time leave the gains at 0. The next normal update
    // then eases exactly as a first update would.
    odd.update(*world, listener, weather, nan, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(odd.gains()[0], 0.0f);
    odd.update(*world, listener, weather, 0.0f, 0.1);
    EXPECT_NEAR(odd.gains()[0], 0.65f * step, 1e-6f);
}

// The intensity at a point is the largest among clouds whose disc contains it, edge included; a
// NaN intensity is passed over. At (0, 0), cloud 1 gives 0.3 and cloud 4 (distance 5) gives 0.6,
// so the result is 0.6. At (4, 0), cloud 2 gives 0.9. At (−5.5, 0), no cloud reaches.
TEST_F(AudioMixerTest, RainIsTheStrongestAmongTheCloudsCoveringThePoint) {
    WeatherUpdate weather;
    weather.clouds = {CloudState{1, 0, 0, 5, 1, 0.3f}, CloudState{2, 4, 0, 1, 1, 0.9f},
                      CloudState{3, 0, 0, 5, 1, nan}, CloudState{4, 3, 4, 5, 1, 0.6f}};
    EXPECT_EQ(Mossgrid::Client::rainIntensityAt(weather, 0, 0), 0.6f); // (3, 4) is exactly 5 away
    EXPECT_EQ(Mossgrid::Client::rainIntensityAt(weather, 4, 0), 0.9f);
    EXPECT_EQ(Mossgrid::Client::rainIntensityAt(weather, -5.5f, 0), 0.0f);
    EXPECT_EQ(Mossgrid::Client::rainIntensityAt(weather, nan, 0), 0.0f);
    EXPECT_EQ(Mossgrid::Client::rainIntensityAt(WeatherUpdate{}, 0, 0), 0.0f);
}

struct WaterCase {
    const char* what;
    std::optional<BlockPos> water; // relative to the listener's cell (0, 10, 0)
    // proximity is the expected waterProximity after one probe.
    float proximity;
};

void PrintTo(const WaterCase& c, std::ostream* out) {
    *out << c.what;
}

class WaterProbe : public AudioMixerTest, public testing::WithParamInterface<WaterCase> {};

// Water goes at offset d and again at 2d, so only the nearer one may count. For "at the listener"
// both puts hit the same cell. The rock sits at (−11, 6, 0).
TEST_P(WaterProbe, FindsTheNearestWaterInTheProbedVolume) {
    if (GetParam().water) {
        const BlockPos& d = *GetParam().water;
        put(d.x, 10 + d.y, d.z, BlockType::Water);
        put(2 * d.x, 10 + d.y, 2 * d.z, BlockType::Water); // farther water does not matter
        put(-11, 10 - 4, 0, BlockType::Rock);              // nor does other ground
    }
    AudioMixer mixer(fullVolume());
    probe(mixer, listener);
    EXPECT_NEAR(mixer.waterProximity(), GetParam().proximity, 1e-4f) << GetParam().what;
}

// From the cases, proximity is 1 within 2 blocks and then falls by (distance − 2) / 12. At √5 ≈
// 2.236 that gives ≈ 0.980, and at √160 ≈ 12.65 it gives ≈ 0.113. The offset (9, 0, 8) is only
// √145 ≈ 12.04 away, yet it is not found: the horizontal reach is 12.
INSTANTIATE_TEST_SUITE_P(Cases, WaterProbe,
                         testing::Values(WaterCase{"none", std::nullopt, 0.0f},
                                         WaterCase{"two blocks away", BlockPos{2, 0, 0}, 1.0f},
                                         WaterCase{"at the listener", BlockPos{0, 0, 0}, 1.0f},
                                         WaterCase{"sqrt 5 away", BlockPos{0, -2, -1},
                                                   1.0f - (std::sqrt(5.0f) - 2.0f) / 12.0f},
                                         // About 0.11 at the farthest the probe reaches.
                                         WaterCase{"farthest found", BlockPos{-12, -4, 0},
                                                   1.0f - (std::sqrt(160.0f) - 2.0f) / 12.0f},
                                         WaterCase{"too deep", BlockPos{0, -5, 0}, 0.0f},
                                         WaterCase{"too high", BlockPos{0, 4, 0}, 0.0f},
                                         WaterCase{"outside the disc", BlockPos{9, 0, 8}, 0.0f}));

// at is an absolute cell and covered is the expected result.
struct CoverCase {
    const char* what;
    BlockPos at;
    BlockType type;
    float covered;
};

void PrintTo(const CoverCase& c, std::ostream* out) {
    *out << c.what;
}

class CoverProbe : public AudioMixerTest, public testing::WithParamInterface<CoverCase> {};

// Cover is 1 when a block in the listener's column, above its cell, is opaque or of a type the
// catalog does not know.
TEST_P(CoverProbe, LooksUpTheListenersColumnForAnOpaqueOrUnknownBlock) {
    put(GetParam().at.x, GetParam().at.y, GetParam().at.z, GetParam().type);
    AudioMixer mixer(fullVolume());
    probe(mixer, listener);
    EXPECT_EQ(mixer.covered(), GetParam().covered) << GetParam().what;
}

// Only cells strictly above the listener's cell count. Water and crop let the sky through, and a
// block one column aside does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoverProbe,
    testing::Values(CoverCase{"rock right above", {0, 11, 0}, BlockType::Rock, 1.0f},
                    CoverCase{"soil at the top of the world", {0, 31, 0}, BlockType::Soil, 1.0f},
                    CoverCase{"unregistered type", {0, 25, 0}, BlockType{9}, 1.0f},
                    CoverCase{"water", {0, 12, 0}, BlockType::Water, 0.0f},
                    CoverCase{"crop", {0, 12, 0}, BlockType::Crop, 0.0f},
                    CoverCase{"rock beside the column", {1, 20, 0}, BlockType::Rock, 0.0f},
                    CoverCase{"rock in the listener's cell", {0, 10, 0}, BlockType::Rock, 0.0f}));

// The listener's cell is 10. Rock at 42, exactly 32 cells above, is found; rock at 43 is not.
TEST_F(AudioMixerTest, CoverIsSoughtUpTo32CellsAboveAndOnlyInsideTheWorld) {
    World tall(Mossgrid::GridConfig(8, 8, 4, 8), 0); // 64 cells high
    AudioMixer mixer(fullVolume());
    tall.setBlock(BlockData(BlockPos{0, 43, 0}, BlockType::Rock));
    mixer.sampleSurroundings(tall, listener);
    EXPECT_EQ(mixer.covered(), 0.0f);
    tall.setBlock(BlockData(BlockPos{0, 42, 0}, BlockType::Rock));
    mixer.sampleSurroundings(tall, listener);
    EXPECT_EQ(mixer.covered(), 1.0f);

    // Below the world the first cell above is still outside: open sky.
    put(0, 5, 0, BlockType::Rock);
    // −1.6 rounds to cell −2, whose first cell above (−1) lies outside the world, so the search
    // stops at open sky. −1.4 rounds to cell −1, so the search starts at cell 0 and finds the rock
    // at 5.
    probe(mixer, Gl::Point{0, -1.6f, 0});
    EXPECT_EQ(mixer.covered(), 0.0f);
    probe(mixer, Gl::Point{0, -1.4f, 0});
    EXPECT_EQ(mixer.covered(), 1.0f);
}

// A rock row at the top and a water row at the listener's height make the real listener covered
// and wet. The far points are NaN, infinity, 1e30, −3e9 (beyond the range of int) and y = 300
// (above the world). Each must find nothing. Probing the real listener before each one shows that
// every probe replaces the last result.
TEST_F(AudioMixerTest, ListenersFarOutsideTheWorldFindNeitherWaterNorCover) {
    for (int x = -16; x < 16; ++x) {
        put(x, 31, 0, BlockType::Rock);
        put(x, 10, 0, BlockType::Water);
    }
    AudioMixer mixer(fullVolume());
    for (const Gl::Point& far : {Gl::Point{nan, 10, 0}, Gl::Point{0, inf, 0}, Gl::Point{1e30f, 10, 0},
                                 Gl::Point{-3e9f, 10, 0}, Gl::Point{0, 300, 0}}) {
        probe(mixer, listener);
        ASSERT_EQ(mixer.covered(), 1.0f);
        ASSERT_EQ(mixer.waterProximity(), 1.0f);
        probe(mixer, far);
        EXPECT_EQ(mixer.covered(), 0.0f);
        EXPECT_EQ(mixer.waterProximity(), 0.0f);
    }
}

TEST_F(AudioMixerTest, ProbesAtTheFirstUpdateThenEveryQuarterSecondOfFrameTime) {
    AudioMixer mixer(fullVolume());
    mixer.update(*world, listener, {}, 0.0f, 0.0);
    EXPECT_EQ(mixer.waterProximity(), 0.0f);
    put(1, 10, 0, BlockType::Water);
    mixer.update(*world, listener, {}, 0.0f, 0.1);
    EXPECT_EQ(mixer.waterProximity(), 0.0f);
    mixer.update(*world, listener, {}, 0.0f, 0.15);
    EXPECT_EQ(mixer.waterProximity(), 1.0f);

    put(0, 20, 0, BlockType::Rock);
    mixer.update(*world, listener, {}, 0.0f, 5.0); // one long frame counts as 0.25 s
    EXPECT_EQ(mixer.covered(), 1.0f);
}

struct ChangeCase {
    BlockType from;
    BlockType to;
    std::optional<SoundSlot> slot;
};

// Known types print their catalog name and others print "type N", so the test names stay stable
// and readable.
void printType(BlockType type, std::ostream& out) {
    if (const Mossgrid::WorldClass* known = Mossgrid::WorldCatalog::instance().find(type)) {
        out << known->name;
    } else {
        out << "type " << type;
    }
}

void PrintTo(const ChangeCase& c, std::ostream* out) {
    printType(c.from, *out);
    *out << " to ";
    printType(c.to, *out);
}

class BlockChange : public AudioMixerTest, public testing::WithParamInterface<ChangeCase> {};

// A cue sets the cooldown to 0.055 s, and a dropped change leaves it at 0.
TEST_P(BlockChange, PlacingAndRemovingSolidBlocksSoundOtherChangesDoNot) {
    AudioMixer mixer(fullVolume());
    const auto cue = mixer.blockSound(GetParam().from, GetParam().to, Gl::Point{1, 10, 0}, listener);
    ASSERT_EQ(cue.has_value(), GetParam().slot.has_value());
    if (cue) {
        EXPECT_EQ(cue->slot, *GetParam().slot);
        EXPECT_EQ(mixer.effectCooldown(), 0.055f);
    } else {
        EXPECT_EQ(mixer.effectCooldown(), 0.0f);
    }
}

// Only changes between Empty and a non-water type play a sound. Water in either direction,
// replacing one non-empty type with another, and no change at all play nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockChange,
    testing::Values(ChangeCase{BlockType::Empty, BlockType::Rock, SoundSlot::BlockPlaced},
                    ChangeCase{BlockType::Empty, BlockType::Crop, SoundSlot::BlockPlaced},
                    ChangeCase{BlockType::Grass, BlockType::Empty, SoundSlot::BlockRemoved},
                    ChangeCase{BlockType{9}, BlockType::Empty, SoundSlot::BlockRemoved},
                    ChangeCase{BlockType::Empty, BlockType::Water, std::nullopt},
                    ChangeCase{BlockType::Water, BlockType::Empty, std::nullopt},
                    ChangeCase{BlockType::Rock, BlockType::Grass, std::nullopt},
                    ChangeCase{BlockType::Water, BlockType::Soil, std::nullopt},
                    ChangeCase{BlockType::Soil, BlockType::Soil, std::nullopt},
                    ChangeCase{BlockType::Empty, BlockType::Empty, std::nullopt}));

// The offset is split 0.6 along y and 0.8 along z, so the 3-4-5 triangle puts the block exactly
// `distance` away. The gain is 0.64 at 0 and half that at 20, with no cue at 40 or beyond. Volumes
// of 0.5 and 0.5 give 0.64 × 0.25 = 0.16.
TEST_F(AudioMixerTest, OneShotsFadeOverFortyBlocksAndScaleWithTheVolumes) {
    const Gl::Point origin{0, 10, 0};
    const auto removalAt = [&](AudioMixer&& mixer, float distance) {
        const Gl::Point block{0, 10 + distance * 0.6f, distance * 0.8f};
        return mixer.blockSound(BlockType::Rock, BlockType::Empty, block, origin);
    };
    EXPECT_NEAR(removalAt(AudioMixer(fullVolume()), 0.0f)->gain, 0.64f, 1e-6f);
    EXPECT_NEAR(removalAt(AudioMixer(fullVolume()), 20.0f)->gain, 0.32f, 1e-5f);
    EXPECT_FALSE(removalAt(AudioMixer(fullVolume()), 40.0f));
    EXPECT_FALSE(removalAt(AudioMixer(fullVolume()), 55.0f));
    EXPECT_NEAR(removalAt(AudioMixer(AudioSettings{true, 0.5f, 0, 0, 0.5f}), 0.0f)->gain, 0.16f, 1e-6f);

    AudioMixer mixer(fullVolume());
    // A non-finite block position gives no cue and does not start the cooldown.
    EXPECT_FALSE(mixer.blockSound(BlockType::Rock, BlockType::Empty, Gl::Point{nan, 0, 0}, listener));
    EXPECT_FALSE(mixer.blockSound(BlockType::Rock, BlockType::Empty, Gl::Point{inf, 0, 0}, listener));
    EXPECT_EQ(mixer.effectCooldown(), 0.0f);
}

// Zero, negative and NaN frame times leave the cooldown alone. 0.05 s leaves 0.005 s, which still
// blocks; a further 0.01 s brings it to exactly 0 rather than below.
TEST_F(AudioMixerTest, CooldownDropsASecondSoundUntilFiftyFiveMillisecondsPassed) {
    AudioMixer mixer(fullVolume());
    const Gl::Point near{1, 10, 0};
    ASSERT_TRUE(mixer.blockSound(BlockType::Rock, BlockType::Empty, near, listener));
    EXPECT_FALSE(mixer.blockSound(BlockType::Soil, BlockType::Empty, near, listener)); // same frame

    mixer.update(*world, listener, {}, 0.0f, 0.0); // no time passes
    mixer.update(*world, listener, {}, 0.0f, -1.0);
    mixer.update(*world, listener, {}, 0.0f, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(mixer.effectCooldown(), 0.055f);
    mixer.update(*world, listener, {}, 0.0f, 0.05);
    EXPECT_FALSE(mixer.blockSound(BlockType::Soil, BlockType::Empty, near, listener));
    mixer.update(*world, listener, {}, 0.0f, 0.01);
    EXPECT_EQ(mixer.effectCooldown(), 0.0f);
    EXPECT_TRUE(mixer.blockSound(BlockType::Soil, BlockType::Empty, near, listener));

    // A frame far longer than the cooldown is not clamped for it.
    mixer.update(*world, listener, {}, 0.0f, 1e300);
    EXPECT_EQ(mixer.effectCooldown(), 0.0f);
}

// The test draws its own sequence with the same generator. Pitch is base × (0.94 + 0.12u), with
// base 0.9 for rock, 1.12 for grass, 1.06 for soil and 1 for crop. Each cue uses exactly one draw
// and dropped changes use none, so the two sequences stay in step.
TEST_F(AudioMixerTest, PitchVariesByTheTypeAndTheSeededGenerator) {
    std::mt19937 expected(1635083369);
    const auto nextU = [&] {
        // A 32-bit value times 2^-32 can round up to exactly 1 in float, so it is pulled back to
        // just below 1.
        const float u = static_cast<float>(expected()) * 0x1p-32f;
        return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
    };
    AudioMixer mixer(fullVolume());
    const Gl::Point near{1, 10, 0};
    // A 0.1 s update clears the 0.055 s cooldown between cues.
    const auto pass = [&] { mixer.update(*world, listener, {}, 0.0f, 0.1); };

    EXPECT_FLOAT_EQ(mixer.blockSound(BlockType::Empty, BlockType::Rock, near, listener)->pitch,
                    0.9f * (0.94f + 0.12f * nextU()));
    pass();
    // Changes that play nothing draw nothing.
    EXPECT_FALSE(mixer.blockSound(BlockType::Empty, BlockType::Water, near, listener));
    // At 100 blocks the removal is past the 40-block fade, so it plays nothing and draws nothing.
    EXPECT_FALSE(mixer.blockSound(BlockType::Rock, BlockType::Empty, Gl::Point{100, 10, 0}, listener));
    EXPECT_FLOAT_EQ(mixer.blockSound(BlockType::Grass, BlockType::Empty, near, listener)->pitch,
                    1.12f * (0.94f + 0.12f * nextU()));
    pass();
    EXPECT_FLOAT_EQ(mixer.blockSound(BlockType::Empty, BlockType::Soil, near, listener)->pitch,
                    1.06f * (0.94f + 0.12f * nextU()));
    pass();
    EXPECT_FLOAT_EQ(mixer.blockSound(BlockType::Crop, BlockType::Empty, near, listener)->pitch,
                    0.94f + 0.12f * nextU());
}

} // namespace
