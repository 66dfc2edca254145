#pragma once

#include "client/audio/AudioSettings.h"
#include "client/audio/SoundSlot.h"
#include "core/BlockType.h"
#include "core/Box.h"
#include "net/EnvironmentMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

// The client's sound: four ambience loops (light rain, heavy rain, surface
// water, underwater) whose gains follow the listener's surroundings, and the
// one-shots of blocks placed and removed nearby. Every sound is synthesised
// at construction from seeded noise; output goes through OpenAL.
//
// Without a device or context (or with sound disabled) the engine stays
// silent and every operation returns at once; construction never throws for
// audio reasons. Main thread only. The engine makes its own OpenAL context
// current and its destructor leaves none current, so at most one engine may
// exist at a time: destroy the old one before building its replacement.
class AudioEngine {
public:
    static constexpr int sampleRate = 44100;
    static constexpr std::size_t loopSampleCount = 264600;  // 6 s
    static constexpr std::size_t placeSampleCount = 6174;   // 0.14 s
    static constexpr std::size_t removeSampleCount = 13230; // 0.3 s

    // What an OpenAL source currently has; all zero on a silent engine.
    struct SourceStatus {
        float gain = 0.0f;
        float pitch = 0.0f;
        bool looping = false;
        bool playing = false;
    };

    // Sets up OpenAL when settings.enabled; reports a failure on standard
    // error ("audio disabled: ...") and stays silent.
    explicit AudioEngine(const AudioSettings& settings);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // True when OpenAL was set up completely and sound plays.
    bool isEnabled() const;

    // Once per frame while a game runs, with the world mutex held: the camera
    // as listener, the last weather received, the underwater factor (0..1)
    // and the frame time in seconds.
    void update(const World& world, const Gl::Point& listener, const Net::WeatherUpdate& weather,
                float underwaterFactor, double frameTime);

    // For each applied block change: plays the place or remove sound, or
    // nothing (see AudioMixer::blockSound).
    void playBlockSound(BlockType oldType, BlockType newType, const Gl::Point& blockPosition,
                        const Gl::Point& listener);

    // For diagnostics: the state of one slot's source.
    SourceStatus sourceStatus(SoundSlot slot) const;

    // The six sounds as mono 16-bit samples at 44100 Hz, each from its own
    // seeded generator, so they are the same on every run and platform.
    static std::vector<std::int16_t> synthesizeLightRain();
    static std::vector<std::int16_t> synthesizeHeavyRain();
    static std::vector<std::int16_t> synthesizeSurfaceWater();
    static std::vector<std::int16_t> synthesizeUnderwater();
    static std::vector<std::int16_t> synthesizePlaceSound();
    static std::vector<std::int16_t> synthesizeRemoveSound();

    // The sound of a slot, by the functions above.
    static std::vector<std::int16_t> synthesize(SoundSlot slot);
    // All six, in slot order.
    static std::array<std::vector<std::int16_t>, soundSlotCount> synthesizeAll();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Mossgrid::Client
