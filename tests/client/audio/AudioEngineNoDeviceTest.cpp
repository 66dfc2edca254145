// The engine when OpenAL finds no output device. A process of its own: OpenAL
// reads its choice of outputs once, at its first use.

#include "client/audio/AudioEngine.h"

#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Mossgrid::BlockType;
using Mossgrid::Client::AudioEngine;
using Mossgrid::Client::AudioSettings;
using Mossgrid::Client::SoundSlot;

TEST(AudioEngineWithoutDevice, SaysSoOnceAndStaysSilent) {
    // No output of that name exists, so no device opens.
    setenv("ALSOFT_DRIVERS", "no-such-output", 1);
    auto world = Mossgrid::Test::makeSmallWorld();
    testing::internal::CaptureStderr();
    AudioEngine engine(AudioSettings{true, 1, 1, 1, 1});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "audio disabled: OpenAL could not open an output device\n");
    EXPECT_FALSE(engine.isEnabled());

    engine.update(*world, Gl::Point{0, 10, 0}, {}, 0.0f, 0.1);
    engine.playBlockSound(BlockType::Rock, BlockType::Empty, Gl::Point{0, 10, 0}, Gl::Point{0, 10, 0});
    EXPECT_EQ(engine.sourceStatus(SoundSlot::BlockRemoved).gain, 0.0f);
}

} // namespace
