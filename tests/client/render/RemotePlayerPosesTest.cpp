/*
 * Checks that remotePlayerPose draws a remote player at render time, which is now minus 0.1 s. It
 * blends the two buffered samples around that time, discards older samples and always keeps the
 * last one. The tests also cover yaw taking the short way round and the landing squash fading
 * against the frame clock. buildRemotePlayerPoses must yield one pose per player that has samples,
 * in id order, reusing the caller's vector.
 */
#include "client/render/RemotePlayerPoses.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Mossgrid::Client::AvatarPose;
using Mossgrid::Client::buildRemotePlayerPoses;
using Mossgrid::Client::RemotePlayer;
using Mossgrid::Client::remotePlayerPose;
using Mossgrid::Net::ObjectUpdate;

// Every field is derived from x (y = 2x, z = -x, speedX = x/10, pitch = x), so a single number
// checks position, velocity and pitch together.
ObjectUpdate update(float x, float yaw, std::uint32_t flags = 0) {
    ObjectUpdate u;
    u.x = x;
    u.y = 2.0f * x;
    u.z = -x;
    u.speedX = x / 10.0f;
    u.yaw = yaw;
    u.pitch = x;
    u.flags = flags;
    return u;
}

// Samples received at 10.00 s (x 0, flags 1) and 10.10 s (x 10, flags 2).
RemotePlayer twoSamples(double first = 10.0, double second = 10.1) {
    RemotePlayer player;
    player.samples.push_back({first, update(0.0f, 30.0f, 1)});
    player.samples.push_back({second, update(10.0f, 50.0f, 2)});
    return player;
}

// For example, now = 10.15 gives render time 10.05, halfway between the samples, so x = 5. Yaw
// runs from 30 to 50 as x runs from 0 to 10, which is the 30 + 2x being checked.
TEST(RemotePlayerPoses, ShownAtTheRenderTimeBetweenTheTwoSamplesAroundIt) {
    struct Case {
        double now;
        float x;
        std::size_t samplesLeft;
    };
    const std::vector<Case> cases = {
        {10.15, 5.0f, 2},  // render time 10.05: halfway
        {10.05, 0.0f, 2},  // render time before the first sample: clamped to it
        {10.25, 10.0f, 1}, // render time past the second: the first is dropped
        {99.0, 10.0f, 1},  // every sample consumed: the last one stays and shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        RemotePlayer player = twoSamples();
        const std::optional<AvatarPose> pose = remotePlayerPose(7, player, c.now);
        ASSERT_TRUE(pose.has_value());
        EXPECT_NEAR(pose->position.x, c.x, 1e-4f);
        EXPECT_NEAR(pose->position.y, 2.0f * c.x, 1e-4f);
        EXPECT_NEAR(pose->position.z, -c.x, 1e-4f);
        EXPECT_NEAR(pose->velocity.x, c.x / 10.0f, 1e-5f);
        EXPECT_NEAR(pose->pitch, c.x, 1e-4f);
        EXPECT_NEAR(pose->yaw, 30.0f + 2.0f * c.x, 1e-3f);
        EXPECT_EQ(pose->flags, c.samplesLeft == 2 ? 1u : 2u); // the older sample's flags
        EXPECT_EQ(player.samples.size(), c.samplesLeft);
        EXPECT_EQ(pose->playerId, 7u);
    }
}

TEST(RemotePlayerPoses, SamplesWithTheSameTimeJumpOnceTheRenderTimeReachesThem) {
    RemotePlayer before = twoSamples(10.0, 10.0);
    EXPECT_EQ(remotePlayerPose(1, before, 10.09)->position.x, 0.0f);
    EXPECT_EQ(before.samples.size(), 2u);
    RemotePlayer reached = twoSamples(10.0, 10.0);
    EXPECT_EQ(remotePlayerPose(1, reached, 10.1)->position.x, 10.0f);
}

// For example, 350 to 10 passes through 360 rather than 180, and the result is not wrapped back
// into range.
TEST(RemotePlayerPoses, YawTurnsTheShortWay) {
    struct Case {
        float from, to, halfway;
    };
    const std::vector<Case> cases = {
        {350.0f, 10.0f, 360.0f}, {10.0f, 350.0f, 0.0f}, {-170.0f, 170.0f, -180.0f}, {20.0f, 100.0f, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        RemotePlayer player;
        player.samples.push_back({10.0, update(0.0f, c.from)});
        player.samples.push_back({10.1, update(0.0f, c.to)});
        EXPECT_NEAR(remotePlayerPose(1, player, 10.15)->yaw, c.halfway, 1e-3f);
    }
}

// The squash is 1 at landing, 0.5 after 0.09 s and 0 by 0.18 s. A landing time of -1 gives no
// squash.
TEST(RemotePlayerPoses, TheLandingSquashFadesOverTheFrameClock) {
    struct Case {
        double landingTime, squash;
    };
    // now = 20.0; the squash is measured from now, not from the render time.
    const std::vector<Case> cases = {{-1.0, 0.0}, {20.0, 1.0}, {19.91, 0.5}, {19.82, 0.0}, {10.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landingTime);
        RemotePlayer player;
        player.samples.push_back({19.5, update(0.0f, 0.0f)});
        player.landingTime = c.landingTime;
        EXPECT_NEAR(remotePlayerPose(1, player, 20.0)->squash, c.squash, 1e-5);
    }
}

// Player 2 has no samples and gets no pose. The five stale entries shrink to two, ordered 4 then
// 9, with walkDistance carried over as walkPhase and the appearance copied.
TEST(RemotePlayerPoses, OnePosePerPlayerWithSamplesInIdOrder) {
    std::map<std::uint32_t, RemotePlayer> players;
    players[9] = twoSamples();
    players[9].walkDistance = 4.5f;
    players[9].profile.appearance.shirtColor = 3;
    players[2] = RemotePlayer{}; // joined, no motion yet
    players[4] = twoSamples();
    std::vector<AvatarPose> poses(5); // leftovers of an earlier frame
    buildRemotePlayerPoses(players, 10.15, poses);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0].playerId, 4u);
    EXPECT_EQ(poses[1].playerId, 9u);
    EXPECT_EQ(poses[1].walkPhase, 4.5f);
    EXPECT_EQ(poses[1].appearance.shirtColor, 3);
    EXPECT_EQ(poses[1].squash, 0.0f);

    // The later render time discards player 4's older sample, and the pose count stays at two.
    buildRemotePlayerPoses(players, 10.25, poses);
    EXPECT_EQ(players[4].samples.size(), 1u);
    EXPECT_EQ(poses.size(), 2u);
}

} // namespace
