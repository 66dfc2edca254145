#pragma once

#include "client/audio/AudioSettings.h"
#include "client/audio/SoundSlot.h"
#include "core/BlockType.h"
#include "core/Box.h"
#include "net/EnvironmentMessages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>

namespace Mossgrid {
class World;
}

namespace Mossgrid::Client {

// Gains of the four loops, in slot order.
using LoopGains = std::array<float, loopSlotCount>;

// A one-shot to start: which sound, at what gain and pitch.
struct BlockSoundCue {
    SoundSlot slot = SoundSlot::BlockPlaced;
    float gain = 0.0f;
    float pitch = 1.0f;
};

// Decides how loud every sound is: the loops follow the rain over the
// listener, the water around it, the cover above it and the underwater
// factor; block changes nearby give one-shots, at most one per cooldown.
// Holds no audio handles, so it runs without a device; the engine applies
// what it decides.
class AudioMixer {
public:
    static constexpr float probeInterval = 0.25f; // seconds between surroundings probes
    static constexpr float smoothingSeconds = 0.35f;
    static constexpr float effectCooldownSeconds = 0.055f;
    static constexpr float effectRange = 40.0f; // blocks; one-shots fade to nothing here
    static constexpr std::uint32_t pitchSeed = 1635083369;

    // Volumes are clamped to [0, 1]; one that is not a number counts as 0.
    explicit AudioMixer(const AudioSettings& settings);

    // One frame: counts down the cooldown, probes the surroundings every
    // 0.25 s of frame time (the first call probes at once), and moves the
    // loop gains toward their targets. A frame time that is not a number
    // counts as no time. Returns the new loop gains.
    const LoopGains& update(const World& world, const Gl::Point& listener, const Net::WeatherUpdate& weather,
                            float underwaterFactor, double frameTime);

    // Looks for the nearest water around the listener and for cover above
    // it; sets waterProximity() and covered().
    void sampleSurroundings(const World& world, const Gl::Point& listener);

    // Where the loop gains head for a rain intensity over the listener and an
    // underwater factor (clamped to [0, 1]), given the last probe.
    LoopGains targetGains(float rainIntensity, float underwaterFactor) const;

    // The one-shot for a block changing from oldType to newType, or nothing:
    // placing (not water) and removing (not water) sound, other changes, far
    // blocks and changes within the cooldown do not. Starts the cooldown and
    // draws the pitch variation only when it gives a cue.
    std::optional<BlockSoundCue> blockSound(BlockType oldType, BlockType newType,
                                            const Gl::Point& blockPosition, const Gl::Point& listener);

    const LoopGains& gains() const { return m_gains; }
    float waterProximity() const { return m_waterProximity; }
    float covered() const { return m_covered; }
    float effectCooldown() const { return m_effectCooldown; }

private:
    float m_masterVolume;
    float m_rainVolume;
    float m_waterVolume;
    float m_effectsVolume;
    LoopGains m_gains{};
    float m_waterProximity = 0.0f;
    float m_covered = 0.0f;
    float m_probeTimer = probeInterval;
    float m_effectCooldown = 0.0f;
    std::mt19937 m_rng{pitchSeed};
};

} // namespace Mossgrid::Client
