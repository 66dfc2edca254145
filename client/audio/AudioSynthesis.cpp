// The engine's sounds, synthesised from seeded noise in single precision.
// Kept apart from the OpenAL code: these functions need no device.

#include "client/audio/AudioEngine.h"

#include "util/UniformDraw.h"

#include <cmath>
#include <future>
#include <random>
#include <system_error>

namespace Mossgrid::Client {

namespace {

constexpr float twoPi = 6.2831853f;
constexpr float rate = static_cast<float>(AudioEngine::sampleRate);

// -1..1 to a 16-bit sample, saturating beyond.
std::int16_t toSample(float v) {
    if (v < -1.0f) {
        return -32767;
    }
    if (v > 1.0f) {
        return 32767;
    }
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}

float time(std::size_t n) {
    return static_cast<float>(n) / rate;
}

// A uniform value in [-1, 1) from one draw.
float drawSigned(std::mt19937& g) {
    return 2.0f * drawUnitFloat(g) - 1.0f;
}

} // namespace

std::vector<std::int16_t> AudioEngine::synthesizeLightRain() {
    std::mt19937 g(1685219706); // "driz"
    std::vector<std::int16_t> out(loopSampleCount);
    float low = 0.0f, drops = 0.0f;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = drawSigned(g);
        low = 0.82f * low + 0.18f * w;
        const float u2 = drawUnitFloat(g);
        drops = 0.9987f * drops;
        if (u2 < 0.00035f) {
            drops += 0.2f + 0.28f * drawUnitFloat(g);
        }
        const float high = (w - low) * 0.045f;
        const float u4 = drawUnitFloat(g);
        out[n] = toSample(high + (2.0f * u4 - 1.0f) * drops * 0.3f);
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesizeHeavyRain() {
    std::mt19937 g(1918986606); // "rain"
    std::vector<std::int16_t> out(loopSampleCount);
    float rumble = 0.0f, low = 0.0f, drops = 0.0f;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = drawSigned(g);
        rumble = 0.997f * rumble + 0.003f * w;
        low = 0.92f * low + 0.08f * w;
        const float u2 = drawUnitFloat(g);
        drops = 0.9991f * drops;
        if (u2 < 0.00065f) {
            drops += 0.25f + 0.4f * drawUnitFloat(g);
        }
        const float u4 = drawUnitFloat(g);
        out[n] = toSample((w - low) * 0.22f + (low - rumble) * 0.65f + (2.0f * u4 - 1.0f) * drops * 0.23f);
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesizeSurfaceWater() {
    std::mt19937 g(2002875506); // "watr"
    std::vector<std::int16_t> out(loopSampleCount);
    float slow = 0.0f, low = 0.0f, splash = 0.0f;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float w = drawSigned(g);
        slow = 0.9994f * slow + 0.0006f * w;
        low = 0.86f * low + 0.14f * w;
        const float u2 = drawUnitFloat(g);
        splash = 0.99955f * splash;
        if (u2 < 0.00012f) {
            splash += 0.25f + 0.25f * drawUnitFloat(g);
        }
        // A slow swell of 0.33 Hz.
        const float band = (low - slow) * 0.28f * (0.6f + 0.2f * std::sin(2.0734513f * time(n)));
        const float u4 = drawUnitFloat(g);
        out[n] = toSample(band + (2.0f * u4 - 1.0f) * splash * 0.12f);
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesizeUnderwater() {
    std::mt19937 g(1970168946); // "undr"
    std::vector<std::int16_t> out(loopSampleCount);
    float rumble = 0.0f;
    float amplitude = 0.0f, frequency = 600.0f, phase = 0.0f; // the current bubble
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float u1 = drawUnitFloat(g);
        rumble = 0.996f * rumble + 0.004f * (2.0f * u1 - 1.0f);
        const float u2 = drawUnitFloat(g);
        if (u2 < 0.00008f) {
            amplitude = 0.22f + 0.18f * drawUnitFloat(g);
            frequency = 420.0f + 520.0f * drawUnitFloat(g);
        } else {
            amplitude = 0.99945f * amplitude;
        }
        phase += twoPi * frequency / rate;
        // Under the bubbles a 54 Hz hum.
        out[n] =
            toSample(std::sin(phase) * amplitude + 0.78f * rumble + 0.035f * std::sin(339.29202f * time(n)));
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesizePlaceSound() {
    std::mt19937 g(1886151011); // "plac"
    std::vector<std::int16_t> out(placeSampleCount);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float t = time(n);
        // A 105 Hz thump with a click of noise, dying away fast.
        out[n] = toSample((0.48f * std::sin(659.7345f * t) + 0.28f * drawSigned(g)) * std::exp(-31.0f * t));
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesizeRemoveSound() {
    std::mt19937 g(1919249782); // "remv"
    std::vector<std::int16_t> out(removeSampleCount);
    constexpr std::size_t crackSamples = 1543; // the first 35 ms
    float low = 0.0f;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float t = time(n);
        low = 0.58f * low + 0.42f * drawSigned(g);
        float v = std::exp(-10.0f * t) * low * 0.42f;
        if (n < crackSamples) {
            v += (2.0f * drawUnitFloat(g) - 1.0f) * (1.0f - t / 0.035f) * 0.3f;
        }
        out[n] = toSample(v);
    }
    return out;
}

std::vector<std::int16_t> AudioEngine::synthesize(SoundSlot slot) {
    switch (slot) {
    case SoundSlot::LightRain:
        return synthesizeLightRain();
    case SoundSlot::HeavyRain:
        return synthesizeHeavyRain();
    case SoundSlot::SurfaceWater:
        return synthesizeSurfaceWater();
    case SoundSlot::Underwater:
        return synthesizeUnderwater();
    case SoundSlot::BlockPlaced:
        return synthesizePlaceSound();
    case SoundSlot::BlockRemoved:
        return synthesizeRemoveSound();
    }
    return {};
}

std::array<std::vector<std::int16_t>, soundSlotCount> AudioEngine::synthesizeAll() {
    // Each sound has its own generator, so they can be made side by side:
    // the four long loops on threads of their own, which brings an engine
    // start (every game start and settings save) down to about one loop's
    // time. Without threads they are made here, one after the other.
    std::array<std::vector<std::int16_t>, soundSlotCount> sounds;
    std::array<std::future<std::vector<std::int16_t>>, loopSlotCount> loops;
    for (std::size_t i = 0; i < loopSlotCount; ++i) {
        try {
            loops[i] = std::async(std::launch::async, [i] { return synthesize(static_cast<SoundSlot>(i)); });
        } catch (const std::system_error&) {
            sounds[i] = synthesize(static_cast<SoundSlot>(i));
        }
    }
    for (std::size_t i = loopSlotCount; i < soundSlotCount; ++i) {
        sounds[i] = synthesize(static_cast<SoundSlot>(i));
    }
    for (std::size_t i = 0; i < loopSlotCount; ++i) {
        if (loops[i].valid()) {
            sounds[i] = loops[i].get();
        }
    }
    return sounds;
}

} // namespace Mossgrid::Client
