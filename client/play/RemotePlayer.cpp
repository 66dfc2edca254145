/*
 * Checks an incoming object update, then folds it into a remote player's history. The walked
 * distance and the landing time are worked out against the newest stored sample before the new one
 * is appended, and the deque is then trimmed from the front.
 */
#include "client/play/RemotePlayer.h"

#include <cmath>

namespace Mossgrid::Client {

namespace {

bool isUsable(const Net::ObjectUpdate& u) {
    return std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z) && std::isfinite(u.yaw) &&
           std::isfinite(u.pitch);
}

constexpr float walkDistancePerBlock = 1.4f;

} // namespace

bool addRemotePlayerSample(RemotePlayer& player, double now, const Net::ObjectUpdate& update) {
    if (!isUsable(update)) {
        return false;
    }
    // The first sample has nothing to compare against, so it adds no distance and never counts as
    // a landing.
    if (!player.samples.empty()) {
        const Net::ObjectUpdate& newest = player.samples.back().update;
        // Two finite positions far enough apart can still overflow the float
        // distance; a swing phase of infinity would never recover.
        const float walked =
            player.walkDistance + walkDistancePerBlock * std::hypot(update.x - newest.x, update.z - newest.z);
        if (std::isfinite(walked)) {
            player.walkDistance = walked;
        }
        // A landing is the step from a sample off the surface to one on it; two grounded samples
        // in a row leave landingTime as it was.
        const bool landed = (update.flags & Net::ObjectUpdateFlags::OnSurface) != 0 &&
                            (newest.flags & Net::ObjectUpdateFlags::OnSurface) == 0;
        if (landed) {
            player.landingTime = now;
        }
    }
    player.samples.push_back({now, update});
    // Each call adds exactly one sample, so popping one keeps the deque at its cap.
    if (player.samples.size() > maxRemotePlayerSamples) {
        player.samples.pop_front();
    }
    return true;
}

} // namespace Mossgrid::Client
