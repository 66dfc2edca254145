/*
 * Shows each remote player at a render time 0.1 s behind the frame clock. It trims that player's
 * buffered samples up to the render time, then interpolates position, velocity, yaw and pitch
 * between the two samples around it. The rest of the pose comes from state kept on the player:
 * flags, landing time, walk distance and profile. buildRemotePlayerPoses calls remotePlayerPose
 * for each entry in map order, and the trimming changes player.samples, so both functions take
 * players by non-const reference.
 */
#include "client/render/RemotePlayerPoses.h"

#include <algorithm>
#include <cmath>

namespace Mossgrid::Client {

namespace {

glm::vec3 positionOf(const Net::ObjectUpdate& u) {
    return {u.x, u.y, u.z};
}

glm::vec3 velocityOf(const Net::ObjectUpdate& u) {
    return {u.speedX, u.speedY, u.speedZ};
}

} // namespace

std::optional<AvatarPose> remotePlayerPose(std::uint32_t playerId, RemotePlayer& player, double now) {
    const double renderTime = now - remotePlayerRenderDelay;
    auto& samples = player.samples;
    // A sample is dropped once the render time reaches the next sample's arrival. Example: samples
    // at 1.00, 1.05 and 1.10 with now = 1.17 give a render time of 1.07. The loop drops 1.00,
    // stops at 1.10, and interpolates with t = (1.07 - 1.05) / 0.05 = 0.4.
    while (samples.size() >= 2 && renderTime >= samples[1].receiveTime) {
        samples.pop_front();
    }
    if (samples.empty()) {
        return std::nullopt;
    }

    AvatarPose pose;
    const Net::ObjectUpdate& s0 = samples[0].update;
    // With a single sample the pose holds that sample; there is no extrapolation.
    if (samples.size() == 1) {
        pose.position = positionOf(s0);
        pose.velocity = velocityOf(s0);
        pose.yaw = s0.yaw;
        pose.pitch = s0.pitch;
    } else {
        const Net::ObjectUpdate& s1 = samples[1].update;
        // The floor keeps two samples that arrived together from dividing by zero.
        const double span = std::max(samples[1].receiveTime - samples[0].receiveTime, minimumSampleSpacing);
        // A render time before sample 0's arrival, as when the first samples have just come in,
        // gives t = 0.
        const float t =
            static_cast<float>(std::clamp((renderTime - samples[0].receiveTime) / span, 0.0, 1.0));
        pose.position = positionOf(s0) + (positionOf(s1) - positionOf(s0)) * t;
        pose.velocity = velocityOf(s0) + (velocityOf(s1) - velocityOf(s0)) * t;
        // The difference brought into [-180, 180]: the avatar turns the short way.
        pose.yaw = s0.yaw + std::remainder(s1.yaw - s0.yaw, 360.0f) * t;
        pose.pitch = s0.pitch + (s1.pitch - s0.pitch) * t;
    }
    // Flags are not interpolated; they always come from the earlier sample.
    pose.flags = s0.flags;
    // From now, not from the shown moment: the landing was noted when its
    // sample arrived.
    pose.squash =
        player.landingTime >= 0.0
            ? static_cast<float>(std::max(0.0, 1.0 - (now - player.landingTime) / landingSquashSeconds))
            : 0.0f;
    pose.walkPhase = player.walkDistance;
    pose.appearance = player.profile.appearance;
    pose.playerId = playerId;
    return pose;
}

void buildRemotePlayerPoses(std::map<std::uint32_t, RemotePlayer>& players, double now,
                            std::vector<AvatarPose>& poses) {
    poses.clear();
    poses.reserve(players.size());
    for (auto& [id, player] : players) {
        if (std::optional<AvatarPose> pose = remotePlayerPose(id, player, now)) {
            poses.push_back(*pose);
        }
    }
}

} // namespace Mossgrid::Client
