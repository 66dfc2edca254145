#pragma once

// Another player as this client knows it: its profile from the roster and the
// last motion samples from the server, which the renderer interpolates.

#include "core/PlayerProfile.h"
#include "net/WorldMessages.h"

#include <cstddef>
#include <deque>

namespace Mossgrid::Client {

// One object update as applied, stamped with the local clock (seconds) of the
// frame that applied it.
struct RemotePlayerSample {
    double receiveTime = 0.0;
    Net::ObjectUpdate update;
};

struct RemotePlayer {
    PlayerProfile profile;
    std::deque<RemotePlayerSample> samples; // oldest first
    // Drives the walk swing: grows by 1.4 x the horizontal distance between
    // consecutive samples.
    float walkDistance = 0.0f;
    // Local clock of the last sample that touched ground after one that did
    // not; negative when there was none.
    double landingTime = -1.0;
};

inline constexpr std::size_t maxRemotePlayerSamples = 8;

// Appends the update as a sample taken at now, after adding the walked
// distance and noting a landing against the newest sample; the oldest sample
// goes when there are more than eight. An update whose position, yaw or pitch
// is not finite is dropped (false, nothing changes): those end up in the
// avatar's transforms, and the walked distance would stay broken for good.
bool addRemotePlayerSample(RemotePlayer& player, double now, const Net::ObjectUpdate& update);

} // namespace Mossgrid::Client
