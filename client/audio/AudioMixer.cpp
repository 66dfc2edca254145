/*
 * Decides the client's sound levels without touching any audio API. update counts down the
 * one-shot cooldown, probes the world around the listener every probeInterval of frame time, and
 * eases the four loop gains toward the targets from targetGains. sampleSurroundings stores a water
 * proximity and a cover flag, which later targetGains calls read, so the loop targets change only
 * at probes and with the rain and underwater inputs. blockSound turns a block change into at most
 * one cue per cooldown, drawing its pitch variation from a seeded generator that advances only
 * when a cue is given.
 */
#include "client/audio/AudioMixer.h"

#include "client/render/CloudCover.h"

#include "core/IntPos.h"
#include "core/World.h"
#include "core/WorldCatalog.h"
#include "util/UniformDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Mossgrid::Client {

namespace {

// v clamped to [lo, hi]; not a number gives lo.
float clampOrLow(float v, float lo, float hi) {
    // Comparisons with NaN are false, so NaN falls to lo; for example (1.5, 0, 1) gives 1 and (-2,
    // 0, 1) gives 0.
    return v >= lo ? std::min(v, hi) : lo;
}

// The nearest block coordinate (halves away from zero), or nothing for a
// coordinate that is not finite or lies far beyond any world.
std::optional<std::int64_t> blockCoordinate(float v) {
    // NaN and infinities fail this test; the 2^40 bound keeps llround's result well inside int64.
    if (!(std::fabs(v) < 0x1p40f)) {
        return std::nullopt;
    }
    return std::llround(v);
}

// The water search is a cylinder: radius 12 horizontally, from 4 blocks below to 3 above the
// listener's block. Cover is looked for up to 32 blocks overhead.
constexpr std::int64_t waterReach = 12; // horizontal radius of the water search
constexpr std::int64_t waterBelow = 4;
constexpr std::int64_t waterAbove = 3;
constexpr std::int64_t coverReach = 32;

bool insideWorld(const World& world, std::int64_t x, std::int64_t y, std::int64_t z) {
    return Gl::Point{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}.isInside(
        world.getBounds());
}

BlockType blockTypeAt(const World& world, std::int64_t x, std::int64_t y, std::int64_t z) {
    // Called only inside the bounds, so every coordinate fits in 32 bits.
    return world
        .getBlock(BlockPos{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                           static_cast<std::int32_t>(z)})
        .type();
}

// Per-type pitch factors: rock sounds lower, grass and soil higher, and every other type is
// neutral.
float pitchFactor(BlockType type) {
    switch (type) {
    case BlockType::Rock:
        return 0.9f;
    case BlockType::Grass:
        return 1.12f;
    case BlockType::Soil:
        return 1.06f;
    default:
        return 1.0f;
    }
}

} // namespace

AudioMixer::AudioMixer(const AudioSettings& settings)
    : m_masterVolume(clampOrLow(settings.masterVolume, 0.0f, 1.0f)),
      m_rainVolume(clampOrLow(settings.rainVolume, 0.0f, 1.0f)),
      m_waterVolume(clampOrLow(settings.waterVolume, 0.0f, 1.0f)),
      m_effectsVolume(clampOrLow(settings.effectsVolume, 0.0f, 1.0f)) {}

const LoopGains& AudioMixer::update(const World& world, const Gl::Point& listener,
                                    const Net::WeatherUpdate& weather, float underwaterFactor,
                                    double frameTime) {
    // A frame time that is not a number would stop the probe and the
    // smoothing for good; it counts as no time.
    const double dt = std::isnan(frameTime) ? 0.0 : frameTime;
    if (dt > 0.0) {
        m_effectCooldown = static_cast<float>(std::max(0.0, m_effectCooldown - dt));
    } else if (m_effectCooldown < 0.0f) {
        m_effectCooldown = 0.0f;
    }

    // dtc is clamped to [0, probeInterval], so a long frame causes at most one probe. Because
    // m_probeTimer starts at probeInterval, the very first call probes.
    const float dtc = static_cast<float>(std::clamp(dt, 0.0, static_cast<double>(probeInterval)));
    m_probeTimer += dtc;
    if (m_probeTimer >= probeInterval) {
        sampleSurroundings(world, listener);
        m_probeTimer = 0.0f;
    }

    const LoopGains targets = targetGains(rainIntensityAt(weather, listener.x, listener.z), underwaterFactor);
    // k = exp(-dtc/0.35). At 1/60 s the gains move about 4.6% of the way each frame; at the 0.25 s
    // clamp they move about 51%.
    const float k = std::exp(-dtc / smoothingSeconds);
    for (std::size_t i = 0; i < loopSlotCount; ++i) {
        m_gains[i] += (targets[i] - m_gains[i]) * (1.0f - k);
    }
    return m_gains;
}

// Above intensity 1, loudness and heavyShare both stay at 1. For example, r=0.5 gives loudness
// 0.607 and heavyShare 0.053, so light rain is about 0.98 of the rain level and heavy rain about
// 0.045. At r=1, light rain is 0.65 and heavy rain 0.85. Cover cuts rain by 68%, full submersion
// cuts it by 96%, and surface water fades out completely underwater.
LoopGains AudioMixer::targetGains(float rainIntensity, float underwaterFactor) const {
    const float u = clampOrLow(underwaterFactor, 0.0f, 1.0f);
    const float r = clampOrLow(rainIntensity, 0.0f, std::numeric_limits<float>::infinity());
    float loudness = 1.0f;
    float heavyShare = 1.0f;
    if (r <= 1.0f) {
        loudness = std::pow(r, 0.72f);
        const float c = std::clamp((r - 0.35f) / 0.65f, 0.0f, 1.0f);
        heavyShare = c * c;
    }
    const float rain =
        m_masterVolume * m_rainVolume * loudness * (1.0f - 0.68f * m_covered) * (1.0f - 0.96f * u);
    LoopGains targets{};
    targets[toIndex(SoundSlot::LightRain)] = rain * (1.0f - 0.35f * heavyShare);
    targets[toIndex(SoundSlot::HeavyRain)] = rain * heavyShare * 0.85f;
    targets[toIndex(SoundSlot::SurfaceWater)] =
        m_masterVolume * m_waterVolume * m_waterProximity * (1.0f - u) * 0.48f;
    targets[toIndex(SoundSlot::Underwater)] = m_masterVolume * m_waterVolume * u * 0.82f;
    return targets;
}

void AudioMixer::sampleSurroundings(const World& world, const Gl::Point& listener) {
    // Both values are reset first, so a listener outside any block coordinate leaves no water and
    // no cover.
    m_waterProximity = 0.0f;
    m_covered = 0.0f;
    const auto bx = blockCoordinate(listener.x);
    const auto by = blockCoordinate(listener.y);
    const auto bz = blockCoordinate(listener.z);
    if (!bx || !by || !bz) {
        return; // nowhere in the world: no water, no cover
    }

    std::int64_t nearest = -1; // squared distance of the nearest water
    for (std::int64_t dy = -waterBelow; dy <= waterAbove; ++dy) {
        for (std::int64_t dx = -waterReach; dx <= waterReach; ++dx) {
            for (std::int64_t dz = -waterReach; dz <= waterReach; ++dz) {
                if (dx * dx + dz * dz > waterReach * waterReach) {
                    continue;
                }
                const std::int64_t x = *bx + dx, y = *by + dy, z = *bz + dz;
                if (!insideWorld(world, x, y, z) || blockTypeAt(world, x, y, z) != BlockType::Water) {
                    continue;
                }
                // The ranking uses the 3D squared distance, dy included, even though the
                // horizontal cut above ignores dy.
                const std::int64_t d2 = dx * dx + dy * dy + dz * dz;
                if (nearest < 0 || d2 < nearest) {
                    nearest = d2;
                }
            }
        }
    }
    if (nearest >= 0) {
        const float d = std::sqrt(static_cast<float>(nearest));
        // For example, d²=36 gives d=6 and a proximity of 1-4/12=0.667. The farthest point in the
        // cylinder, sqrt(160)≈12.65, still gives about 0.11, so any water found counts somewhat.
        m_waterProximity = d <= 2.0f ? 1.0f : std::clamp(1.0f - (d - 2.0f) / 12.0f, 0.0f, 1.0f);
    }

    const WorldCatalog& catalog = WorldCatalog::instance();
    // This scans straight up from the block above the listener and stops at the world's edge. An
    // opaque catalog entry counts as cover, and so does any non-empty type missing from the
    // catalog.
    for (std::int64_t y = *by + 1; y <= *by + coverReach; ++y) {
        if (!insideWorld(world, *bx, y, *bz)) {
            break;
        }
        const BlockType type = blockTypeAt(world, *bx, y, *bz);
        const WorldClass* entry = catalog.find(type);
        if ((entry != nullptr && entry->opaque) || (entry == nullptr && type != BlockType::Empty)) {
            m_covered = 1.0f;
            break;
        }
    }
}

std::optional<BlockSoundCue> AudioMixer::blockSound(BlockType oldType, BlockType newType,
                                                    const Gl::Point& blockPosition,
                                                    const Gl::Point& listener) {
    // A change within the cooldown, or one that keeps the type, gives no cue and neither starts
    // the cooldown nor draws from the generator.
    if (m_effectCooldown > 0.0f || oldType == newType) {
        return std::nullopt;
    }
    BlockSoundCue cue;
    float gainFactor = 0.0f;
    BlockType pitchType = BlockType::Empty;
    // Only placing into empty space (other than water) and removing a non-water block to empty
    // make a sound. Other changes, such as water draining or one block replacing another, are
    // silent.
    if (oldType == BlockType::Empty) {
        if (newType == BlockType::Water) {
            return std::nullopt;
        }
        cue.slot = SoundSlot::BlockPlaced;
        gainFactor = 0.72f;
        pitchType = newType;
    } else if (oldType != BlockType::Water && newType == BlockType::Empty) {
        cue.slot = SoundSlot::BlockRemoved;
        gainFactor = 0.64f;
        pitchType = oldType;
    } else {
        return std::nullopt;
    }

    const float dx = blockPosition.x - listener.x;
    const float dy = blockPosition.y - listener.y;
    const float dz = blockPosition.z - listener.z;
    // For example, a block 10 away gives fade 0.75, and one at 40 or farther gives none. A NaN
    // distance makes fade NaN, which the negated test below also rejects.
    const float fade = 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / effectRange;
    if (!(fade > 0.0f)) { // also an undefined distance
        return std::nullopt;
    }

    // At u=0.5 the pitch equals the type's factor, and the spread around it is ±6%; rock at u=0
    // gives 0.846. The clamp to [0.5, 2] bounds the result.
    const float u = drawUnitFloat(m_rng);
    cue.gain = std::clamp(m_masterVolume * m_effectsVolume * fade * gainFactor, 0.0f, 1.0f);
    cue.pitch = std::clamp(pitchFactor(pitchType) * (0.94f + 0.12f * u), 0.5f, 2.0f);
    m_effectCooldown = effectCooldownSeconds;
    return cue;
}

} // namespace Mossgrid::Client
