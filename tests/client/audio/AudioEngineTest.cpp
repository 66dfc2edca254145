// The engine on OpenAL's null output, which opens a device and a context and
// plays into nothing.

#include "client/audio/AudioEngine.h"

#include "tests/support/SmallWorld.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using Mossgrid::BlockType;
using Mossgrid::Client::AudioEngine;
using Mossgrid::Client::AudioSettings;
using Mossgrid::Client::SoundSlot;
using Mossgrid::Net::CloudState;
using Mossgrid::Net::WeatherUpdate;

// Each test gets a fresh small world and a listener at cell (0, 10, 0). The third argument 0 to
// setenv keeps any ALSOFT_DRIVERS value that is already set and only fills it in when it is
// missing.
class AudioEngineTest : public testing::Test {
protected:
    // ctest chooses the null output for every test; so does a direct run.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    std::unique_ptr<Mossgrid::World> world = Mossgrid::Test::makeSmallWorld();
    Gl::Point listener{0, 10, 0};
};

// With audio enabled, the constructor must print nothing to stderr. The four loops start playing
// at gain 0, so later updates only have to fade them in. The two one-shots stay stopped until a
// block change plays them.
TEST_F(AudioEngineTest, StartsTheFourLoopsSilentAndKeepsTheOneShotsReady) {
    testing::internal::CaptureStderr();
    AudioEngine engine(AudioSettings{true, 0.65f, 0.8f, 0.55f, 0.75f});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(engine.isEnabled());
    for (SoundSlot slot :
         {SoundSlot::LightRain, SoundSlot::HeavyRain, SoundSlot::SurfaceWater, SoundSlot::Underwater}) {
        const auto status = engine.sourceStatus(slot);
        EXPECT_TRUE(status.playing);
        EXPECT_TRUE(status.looping);
        EXPECT_EQ(status.gain, 0.0f);
    }
    for (SoundSlot slot : {SoundSlot::BlockPlaced, SoundSlot::BlockRemoved}) {
        EXPECT_FALSE(engine.sourceStatus(slot).playing);
        EXPECT_FALSE(engine.sourceStatus(slot).looping);
    }
    // alGetError returns and clears OpenAL's error flag, so AL_NO_ERROR here means none of the
    // engine's calls left an error behind.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioEngineTest, UpdateSetsTheLoopGainsAndBlockChangesPlayTheirSounds) {
    AudioEngine engine(AudioSettings{true, 1.0f, 1.0f, 1.0f, 0.5f});
    ASSERT_TRUE(engine.isEnabled());
    WeatherUpdate weather;
    // The cloud is centred at (0, 0) with radius 20 and intensity 1, so it covers the listener.
    weather.clouds.push_back(CloudState{1, 0, 0, 20, 1, 1.0f});
    engine.update(*world, listener, weather, 0.0f, 0.1);
    // One 0.1 s update moves a gain 1 − exp(−0.1 / 0.35) ≈ 0.249 of the way from 0 to its target.
    // The targets 0.65 and 0.85 are the rain shares at intensity 1 with every volume at 1.
    const float step = 1.0f - std::exp(-0.1f / 0.35f);
    EXPECT_NEAR(engine.sourceStatus(SoundSlot::LightRain).gain, 0.65f * step, 1e-5f);
    EXPECT_NEAR(engine.sourceStatus(SoundSlot::HeavyRain).gain, 0.85f * step, 1e-5f);
    EXPECT_EQ(engine.sourceStatus(SoundSlot::Underwater).gain, 0.0f);

    engine.playBlockSound(BlockType::Rock, BlockType::Empty, Gl::Point{0, 10, 20}, listener);
    const auto removed = engine.sourceStatus(SoundSlot::BlockRemoved);
    // 0.64 is the removal gain at distance 0, halved by the fade at 20 blocks and halved again by
    // the last volume setting of 0.5, giving 0.16.
    EXPECT_NEAR(removed.gain, 0.5f * 0.5f * 0.64f, 1e-6f);
    // Removing rock has a base pitch of 0.9, multiplied by a random factor between 0.94 and 1.06.
    EXPECT_GE(removed.pitch, 0.9f * 0.94f);
    EXPECT_LE(removed.pitch, 0.9f * 1.06f);

    // A 0.1 s update outlasts the 0.055 s cooldown left by the removal, so the placement below can
    // play.
    engine.update(*world, listener, weather, 0.0f, 0.1); // past the cooldown
    engine.playBlockSound(BlockType::Empty, BlockType::Grass, Gl::Point{1, 10, 0}, listener);
    EXPECT_GT(engine.sourceStatus(SoundSlot::BlockPlaced).gain, 0.0f);
    EXPECT_GE(engine.sourceStatus(SoundSlot::BlockPlaced).pitch, 1.12f * 0.94f);
    // Many changes in a row: the cooldown drops them, nothing fails.
    for (int i = 0; i < 50; ++i) {
        engine.playBlockSound(BlockType::Soil, BlockType::Empty, Gl::Point{1, 10, 0}, listener);
        // With a 0.055 s cooldown and 0.02 s frames, three updates clear it (0.055 → 0.035 → 0.015
        // → 0), so about one call in three plays.
        engine.update(*world, listener, weather, 0.0f, 0.02);
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Destroying the engine must release its context; otherwise the second engine could not make its
// own current and play.
TEST_F(AudioEngineTest, LeavesNoContextCurrentSoAReplacementCanStart) {
    auto engine = std::make_unique<AudioEngine>(AudioSettings{true, 1, 1, 1, 1});
    ASSERT_TRUE(engine->isEnabled());
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    engine.reset();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    engine = std::make_unique<AudioEngine>(AudioSettings{true, 1, 1, 1, 1});
    EXPECT_TRUE(engine->isEnabled());
    engine->playBlockSound(BlockType::Rock, BlockType::Empty, listener, listener);
    EXPECT_GT(engine->sourceStatus(SoundSlot::BlockRemoved).gain, 0.0f);
}

// With audio disabled, the engine opens no device, makes no context current and prints nothing.
// Every slot stays silent and stopped, even after an update with rain and a block removal.
TEST_F(AudioEngineTest, DisabledEngineOpensNothingSaysNothingAndIgnoresEverything) {
    testing::internal::CaptureStderr();
    AudioEngine engine(AudioSettings{false, 1, 1, 1, 1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(engine.isEnabled());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    WeatherUpdate weather;
    weather.clouds.push_back(CloudState{1, 0, 0, 20, 1, 1.0f});
    engine.update(*world, listener, weather, 1.0f, 0.1);
    engine.playBlockSound(BlockType::Rock, BlockType::Empty, listener, listener);
    // Slots are numbered 0 to soundSlotCount − 1, so the cast visits each slot once.
    for (std::size_t i = 0; i < Mossgrid::Client::soundSlotCount; ++i) {
        const auto status = engine.sourceStatus(static_cast<SoundSlot>(i));
        EXPECT_EQ(status.gain, 0.0f);
        EXPECT_FALSE(status.playing);
    }
}

} // namespace
