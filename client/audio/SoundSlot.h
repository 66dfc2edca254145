#pragma once

#include <cstddef>

namespace Mossgrid::Client {

// The engine's six sounds; buffer i plays on source i. The first four loop
// for the engine's whole life, the last two are one-shots.
enum class SoundSlot : std::size_t {
    LightRain = 0,
    HeavyRain = 1,
    SurfaceWater = 2,
    Underwater = 3,
    BlockPlaced = 4,
    BlockRemoved = 5,
};

inline constexpr std::size_t soundSlotCount = 6;
inline constexpr std::size_t loopSlotCount = 4;

constexpr std::size_t toIndex(SoundSlot slot) {
    return static_cast<std::size_t>(slot);
}

} // namespace Mossgrid::Client
