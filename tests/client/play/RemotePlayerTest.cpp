/*
 * Checks addRemotePlayerSample, which appends a received ObjectUpdate with its receive time to a
 * RemotePlayer and keeps the eight newest. It adds 1.4 times the distance moved since the previous
 * sample to walkDistance, and sets landingTime when flag bit 0 is set after a sample without it.
 * An update with a non-finite position, yaw or pitch is refused and leaves the player unchanged.
 */
#include "client/play/RemotePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Mossgrid::Client::addRemotePlayerSample;
using Mossgrid::Client::RemotePlayer;
using Mossgrid::Net::ObjectUpdate;

// Every sample sits at y 12, so distances come only from x and z.
ObjectUpdate at(float x, float z, std::uint32_t flags = 0) {
    ObjectUpdate u;
    u.x = x;
    u.y = 12.0f;
    u.z = z;
    u.flags = flags;
    return u;
}

TEST(RemotePlayer, SamplesAddWalkDistanceAndKeepTheLastEight) {
    RemotePlayer player;
    EXPECT_EQ(player.profile.name, "Player");
    ASSERT_TRUE(addRemotePlayerSample(player, 1.0, at(0.0f, 0.0f)));
    EXPECT_EQ(player.walkDistance, 0.0f);
    ASSERT_TRUE(addRemotePlayerSample(player, 1.05, at(3.0f, 4.0f)));
    EXPECT_FLOAT_EQ(player.walkDistance, 7.0f); // 1.4 x 5
    for (int i = 2; i < 9; ++i) {
        addRemotePlayerSample(player, 1.0 + 0.05 * i, at(3.0f, 4.0f));
    }
    ASSERT_EQ(player.samples.size(), 8u);
    EXPECT_DOUBLE_EQ(player.samples.front().receiveTime, 1.05); // the ninth evicted the first
    EXPECT_DOUBLE_EQ(player.samples.back().receiveTime, 1.4);
    EXPECT_FLOAT_EQ(player.walkDistance, 7.0f);
}

TEST(RemotePlayer, ALandingIsTheFirstSampleOnASurfaceAfterOneOffIt) {
    RemotePlayer player;
    addRemotePlayerSample(player, 5.0, at(0.0f, 0.0f, 1));
    EXPECT_EQ(player.landingTime, -1.0); // nothing to compare the first sample with
    addRemotePlayerSample(player, 5.1, at(0.0f, 0.0f, 1));
    EXPECT_EQ(player.landingTime, -1.0);
    // The player goes off the surface at 5.2 and is back on at 5.3, which sets the landing. Flags
    // 3 at 5.4 still include bit 0, so that sample is no new landing.
    addRemotePlayerSample(player, 5.2, at(0.0f, 0.0f, 0));
    addRemotePlayerSample(player, 5.3, at(0.0f, 0.0f, 1));
    EXPECT_EQ(player.landingTime, 5.3);
    addRemotePlayerSample(player, 5.4, at(0.0f, 0.0f, 3));
    EXPECT_EQ(player.landingTime, 5.3);
}

TEST(RemotePlayer, UpdatesWithANonFinitePositionOrAngleAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each broken update has flags 1 and follows an off-surface sample, so accepting it would also
    // set landingTime.
    std::vector<ObjectUpdate> broken(6, at(1.0f, 1.0f, 1));
    broken[0].x = nan;
    broken[1].y = inf;
    broken[2].z = -inf;
    broken[3].yaw = nan;
    broken[4].yaw = inf;
    broken[5].pitch = nan;
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        RemotePlayer player;
        addRemotePlayerSample(player, 1.0, at(0.0f, 0.0f, 0));
        EXPECT_FALSE(addRemotePlayerSample(player, 2.0, broken[i]));
        EXPECT_EQ(player.samples.size(), 1u);
        EXPECT_EQ(player.walkDistance, 0.0f);
        EXPECT_EQ(player.landingTime, -1.0);
    }
}

TEST(RemotePlayer, AWalkedDistanceThatOverflowsIsNotAdded) {
    RemotePlayer player;
    addRemotePlayerSample(player, 1.0, at(-3.0e38f, 0.0f));
    // A gap of 6e38 overflows float, so that distance is dropped although the sample is kept. The
    // next move of 2 in z adds 1.4 x 2 = 2.8.
    addRemotePlayerSample(player, 2.0, at(3.0e38f, 0.0f));
    EXPECT_EQ(player.samples.size(), 2u);
    EXPECT_EQ(player.walkDistance, 0.0f);
    addRemotePlayerSample(player, 3.0, at(3.0e38f, 2.0f));
    EXPECT_FLOAT_EQ(player.walkDistance, 2.8f);
}

} // namespace
