/*
 * Builds the OpenAL side of the client's sound: setUp opens a device and context, makes one buffer
 * and one source per sound slot, fills the buffers with the synthesised samples and starts the
 * loop slots playing at gain 0. After that, update copies the AudioMixer's loop gains onto the
 * looping sources each frame, and playBlockSound turns a mixer cue into a restart of a one-shot
 * source. If any setup step fails, tearDown undoes what was built and active stays false, so every
 * public call returns at once. tearDown can run at any point setUp reached, because it is guided
 * by the have-flags and null handles.
 */
#include "client/audio/AudioEngine.h"

#include "client/audio/AudioMixer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <iostream>

namespace Mossgrid::Client {

struct AudioEngine::Impl {
    explicit Impl(const AudioSettings& settings) : enabled(settings.enabled), mixer(settings) {}

    void setUp();
    void tearDown();
    ALuint source(SoundSlot slot) const { return sources[toIndex(slot)]; }

    bool enabled;
    AudioMixer mixer;
    // True only after setUp finished with no OpenAL error; each public method checks it first.
    bool active = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // These tell tearDown which names exist, since setUp can stop before generating buffers or
    // sources.
    bool haveBuffers = false;
    bool haveSources = false;
    std::array<ALuint, soundSlotCount> buffers{};
    std::array<ALuint, soundSlotCount> sources{};
};

void AudioEngine::Impl::setUp() {
    device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        std::cerr << "audio disabled: OpenAL could not open an output device" << std::endl;
        return;
    }
    context = alcCreateContext(device, nullptr);
    // If the context is null, the current-context call is skipped; tearDown then only closes the
    // device.
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        std::cerr << "audio disabled: OpenAL could not create an audio context" << std::endl;
        tearDown();
        return;
    }

    alGenBuffers(static_cast<ALsizei>(soundSlotCount), buffers.data());
    haveBuffers = true;
    alGenSources(static_cast<ALsizei>(soundSlotCount), sources.data());
    haveSources = true;

    const auto samples = AudioEngine::synthesizeAll();
    for (std::size_t i = 0; i < soundSlotCount; ++i) {
        // Slots below loopSlotCount are the ambience loops and the rest are one-shots. The loops
        // play from the start at gain 0, so update only ever changes their gains.
        const bool loop = i < loopSlotCount;
        alBufferData(buffers[i], AL_FORMAT_MONO16, samples[i].data(),
                     static_cast<ALsizei>(samples[i].size() * sizeof(std::int16_t)), AudioEngine::sampleRate);
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(sources[i], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        // Distance is in the gains; OpenAL attenuates nothing.
        alSourcei(sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(sources[i], AL_GAIN, 0.0f);
        if (loop) {
            alSourcePlay(sources[i]);
        }
    }

    // One error check after all the buffer and source calls covers the whole batch; any error
    // discards everything built so far.
    if (alGetError() == AL_NO_ERROR) {
        active = true;
        return;
    }
    std::cerr << "audio disabled: OpenAL initialization failed" << std::endl;
    tearDown();
}

void AudioEngine::Impl::tearDown() {
    active = false;
    if (context != nullptr) {
        // The context is made current again so that the source and buffer deletions act on this
        // engine's context.
        alcMakeContextCurrent(context);
    }
    if (haveSources) {
        alSourceStopv(static_cast<ALsizei>(soundSlotCount), sources.data());
        alDeleteSources(static_cast<ALsizei>(soundSlotCount), sources.data());
        sources.fill(0);
        haveSources = false;
    }
    if (haveBuffers) {
        alDeleteBuffers(static_cast<ALsizei>(soundSlotCount), buffers.data());
        buffers.fill(0);
        haveBuffers = false;
    }
    if (context != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device != nullptr) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

// Without settings.enabled, setUp never runs, active stays false and the engine stays silent.
AudioEngine::AudioEngine(const AudioSettings& settings) : m_impl(std::make_unique<Impl>(settings)) {
    if (m_impl->enabled) {
        m_impl->setUp();
    }
}

AudioEngine::~AudioEngine() {
    m_impl->tearDown();
}

bool AudioEngine::isEnabled() const {
    return m_impl->active;
}

void AudioEngine::update(const World& world, const Gl::Point& listener, const Net::WeatherUpdate& weather,
                         float underwaterFactor, double frameTime) {
    if (!m_impl->active) {
        return;
    }
    const LoopGains& gains = m_impl->mixer.update(world, listener, weather, underwaterFactor, frameTime);
    // Only the loop sources get gains here; a one-shot's gain is set per cue in playBlockSound.
    for (std::size_t i = 0; i < loopSlotCount; ++i) {
        alSourcef(m_impl->sources[i], AL_GAIN, gains[i]);
    }
}

void AudioEngine::playBlockSound(BlockType oldType, BlockType newType, const Gl::Point& blockPosition,
                                 const Gl::Point& listener) {
    if (!m_impl->active) {
        return;
    }
    const auto cue = m_impl->mixer.blockSound(oldType, newType, blockPosition, listener);
    if (!cue) {
        return;
    }
    const ALuint source = m_impl->source(cue->slot);
    alSourcef(source, AL_GAIN, cue->gain);
    alSourcef(source, AL_PITCH, cue->pitch);
    // Playing a source that still plays starts it again from the beginning.
    alSourcePlay(source);
}

AudioEngine::SourceStatus AudioEngine::sourceStatus(SoundSlot slot) const {
    SourceStatus status;
    // A slot index beyond the sources gives the all-zero status rather than reading outside the
    // array.
    if (!m_impl->active || toIndex(slot) >= soundSlotCount) {
        return status;
    }
    const ALuint source = m_impl->source(slot);
    alGetSourcef(source, AL_GAIN, &status.gain);
    alGetSourcef(source, AL_PITCH, &status.pitch);
    ALint value = 0;
    alGetSourcei(source, AL_LOOPING, &value);
    status.looping = value == AL_TRUE;
    value = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    status.playing = value == AL_PLAYING;
    return status;
}

} // namespace Mossgrid::Client
