#pragma once

namespace Mossgrid::Client {

// What the player chose for sound, taken from the [audio] section of the
// client configuration. The engine clamps each volume to [0, 1] itself.
struct AudioSettings {
    bool enabled = false;
    float masterVolume = 1.0f;
    float rainVolume = 1.0f;
    float waterVolume = 1.0f;
    float effectsVolume = 1.0f;
};

} // namespace Mossgrid::Client
