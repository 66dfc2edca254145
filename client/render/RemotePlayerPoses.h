#pragma once

// Remote players are shown a little in the past, between the two samples
// around that moment, so that updates arriving at the server's tick rate still
// give smooth motion.

#include "client/play/RemotePlayer.h"
#include "client/render/AvatarPose.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Mossgrid::Client {

inline constexpr double remotePlayerRenderDelay = 0.1; // seconds
inline constexpr double minimumSampleSpacing = 0.0001; // seconds
inline constexpr double landingSquashSeconds = 0.18;

// The player's pose at now - 0.1 s (now: the frame's clock, seconds). Drops
// the samples that lie wholly before that moment from the player for good,
// keeping at least one. No pose for a player without samples.
std::optional<AvatarPose> remotePlayerPose(std::uint32_t playerId, RemotePlayer& player, double now);

// Every remote player's pose in ascending id order, into poses (cleared
// first; its storage is reused from frame to frame).
void buildRemotePlayerPoses(std::map<std::uint32_t, RemotePlayer>& players, double now,
                            std::vector<AvatarPose>& poses);

} // namespace Mossgrid::Client
