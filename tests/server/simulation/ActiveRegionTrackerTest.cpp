/*
 * Tests ActiveRegionTracker, which maps points and blocks to square regions on the x-z plane and,
 * on each update, marks the regions inside a foreground or background disc around each player.
 * Regions no player wants keep their level through a grace countdown, then lapse. The tests cover
 * configuration checks, region mapping at negative and extreme coordinates, disc shapes,
 * overlapping players, grace and time steps, and the edge of the 32-bit range. A randomised walk
 * compares the tracker's changes tick by tick with ReferenceTracker, a direct version that stamps
 * each disc into an ordered map. After updates, expectConsistent checks that the foreground and
 * background sets split the tracked regions exactly.
 */
#include "server/simulation/ActiveRegionTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

using namespace Mossgrid;
using Level = ActivityLevel;

namespace {

ActiveRegionConfig makeConfig(std::int32_t size, std::int32_t foreground, std::int32_t background,
                              double grace) {
    ActiveRegionConfig c;
    c.regionSizeBlocks = size;
    c.foregroundRadiusRegions = foreground;
    c.backgroundRadiusRegions = background;
    c.deactivationGraceSeconds = grace;
    return c;
}

// The region's centre point for region size 24.
Gl::Point inRegion(std::int32_t x, std::int32_t z) {
    // Region x spans [24x, 24x + 24), so adding 12 gives its centre; x = 3 gives 84, inside [72,
    // 96). The y value plays no part in the region.
    return {static_cast<float>(x * 24 + 12), 50.0f, static_cast<float>(z * 24 + 12)};
}

// The sets must always partition the regions by level.
void expectConsistent(const ActiveRegionTracker& t) {
    std::size_t seen = 0;
    for (const auto& [region, state] : t.regions()) {
        // Lapsed regions are erased, so no tracked region may be Inactive.
        ASSERT_NE(state.level, Level::Inactive);
        EXPECT_EQ(t.foregroundRegions().contains(region), state.level == Level::Foreground);
        EXPECT_EQ(t.backgroundRegions().contains(region), state.level == Level::Background);
        ++seen;
    }
    // Each tracked region matched exactly one set. Equal counts therefore also mean neither set
    // holds a region missing from the map.
    EXPECT_EQ(seen, t.foregroundRegions().size() + t.backgroundRegions().size());
}

} // namespace

TEST(ActiveRegionTracker, ConfigurationCheck) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rejected: foreground radius above background (9 > 8), region size 0 or negative, a negative
    // radius, and a negative, NaN or infinite grace.
    for (const ActiveRegionConfig& bad :
         {makeConfig(24, 9, 8, 30), makeConfig(0, 8, 14, 30), makeConfig(-5, 8, 14, 30),
          makeConfig(24, -1, 14, 30), makeConfig(24, 0, -1, 30), makeConfig(24, 8, 14, -1),
          makeConfig(24, 8, 14, nan), makeConfig(24, 8, 14, inf)}) {
        try {
            ActiveRegionTracker t(bad);
            ADD_FAILURE() << "accepted size " << bad.regionSizeBlocks << " fg " << bad.foregroundRadiusRegions
                          << " bg " << bad.backgroundRadiusRegions << " grace "
                          << bad.deactivationGraceSeconds;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid active-region configuration");
        }
    }
    // Equal radii and zero grace are accepted, as is the default configuration.
    EXPECT_NO_THROW(ActiveRegionTracker(makeConfig(24, 3, 3, 0)));
    EXPECT_NO_THROW(ActiveRegionTracker(ActiveRegionConfig{}));
}

TEST(ActiveRegionTracker, RegionOfPointsAndBlocks) {
    const ActiveRegionTracker t(ActiveRegionConfig{});
    struct Case {
        float coordinate;
        std::int32_t region;
    };
    // Mapping floors coordinate / 24: -0.5 gives -1, -24.0 gives exactly -1, -24.5 gives -2, 23.9
    // gives 0, 24.0 gives 1. Each case is run on both x and z.
    for (const Case& c : {Case{-0.5f, -1}, Case{-24.0f, -1}, Case{-24.5f, -2}, Case{23.9f, 0}, Case{24.0f, 1},
                          Case{0.0f, 0}}) {
        EXPECT_EQ(t.regionOf({c.coordinate, 7.0f, 0.0f}), (ActiveRegionPos{c.region, 0})) << c.coordinate;
        EXPECT_EQ(t.regionOf({0.0f, -3.0f, c.coordinate}), (ActiveRegionPos{0, c.region})) << c.coordinate;
    }
    // Blocks floor too: z = -25 is region -2 because -25 / 24 rounds down to -2, while block 24
    // starts region 1.
    EXPECT_EQ(t.regionOfBlock({-1, 0, -25}), (ActiveRegionPos{-1, -2}));
    EXPECT_EQ(t.regionOfBlock({23, 0, 24}), (ActiveRegionPos{0, 1}));
    // Points no world reaches still map to a region instead of overflowing.
    EXPECT_EQ(t.regionOf({3e38f, 0.0f, -3e38f}), (ActiveRegionPos{std::numeric_limits<std::int32_t>::max(),
                                                                  std::numeric_limits<std::int32_t>::min()}));
    EXPECT_EQ(t.regionOf({std::nanf(""), 0.0f, 0.0f}).z, 0);
}

TEST(ActiveRegionTracker, PlayerWantsForegroundAndBackgroundDiscs) {
    ActiveRegionTracker t(makeConfig(24, 1, 2, 30));
    const auto changes = t.update({inRegion(3, -2)}, 0.05);
    expectConsistent(t);
    // Radius 1: the region and its four neighbours; radius 2: 13 cells.
    EXPECT_EQ(t.foregroundRegions().size(), 5u);
    EXPECT_EQ(t.backgroundRegions().size(), 8u);
    EXPECT_EQ(t.playerRegions(), (std::set<ActiveRegionPos>{{3, -2}}));
    EXPECT_EQ(t.levelOf({3, -2}), Level::Foreground);
    EXPECT_EQ(t.levelOf({4, -2}), Level::Foreground);
    EXPECT_EQ(t.levelOf({4, -1}), Level::Background); // d^2 = 2
    EXPECT_EQ(t.levelOf({3, 0}), Level::Background);  // d^2 = 4
    EXPECT_EQ(t.levelOf({5, -1}), Level::Inactive);   // d^2 = 5
    EXPECT_EQ(t.levelOf({100, 100}), Level::Inactive);

    // Every covered cell appears once, coming from Inactive, in increasing ActiveRegionPos order.
    ASSERT_EQ(changes.size(), 13u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].oldLevel, Level::Inactive);
        EXPECT_EQ(changes[i].newLevel, t.levelOf({changes[i].x, changes[i].z}));
        if (i > 0) {
            EXPECT_LT((ActiveRegionPos{changes[i - 1].x, changes[i - 1].z}),
                      (ActiveRegionPos{changes[i].x, changes[i].z}));
        }
    }
    // Nothing changes while the player stays.
    EXPECT_TRUE(t.update({inRegion(3, -2)}, 0.05).empty());
}

TEST(ActiveRegionTracker, ZeroRadiiAndOverlappingPlayers) {
    // With both radii 0, each player's own region is foreground and nothing is background.
    ActiveRegionTracker own(makeConfig(24, 0, 0, 30));
    own.update({inRegion(0, 0), inRegion(5, 5)}, 0.05);
    EXPECT_EQ(own.foregroundRegions(), (std::set<ActiveRegionPos>{{0, 0}, {5, 5}}));
    EXPECT_TRUE(own.backgroundRegions().empty());

    // Region (2, 0) is in the first player's background and the second's
    // foreground: the higher level wins, whatever the order of the players.
    ActiveRegionTracker t(makeConfig(24, 1, 2, 30));
    // Players sit at (0, 0) and (3, 0). (1, 1) is at d² = 2 from the first player (background) and
    // d² = 5 from the second (outside), so it stays background.
    t.update({inRegion(0, 0), inRegion(3, 0)}, 0.05);
    expectConsistent(t);
    EXPECT_EQ(t.levelOf({2, 0}), Level::Foreground);
    EXPECT_EQ(t.levelOf({1, 0}), Level::Foreground);
    EXPECT_EQ(t.levelOf({1, 1}), Level::Background);
    EXPECT_EQ(t.playerRegions().size(), 2u);
}

TEST(ActiveRegionTracker, UnwantedRegionLapsesAfterGrace) {
    // Grace 1.0 and step 0.25: the first update sets the grace to 1.0, and three empty updates
    // leave 0.25. The fourth brings it to 0, which is not above zero, so the region lapses.
    ActiveRegionTracker t(makeConfig(24, 0, 0, 1.0));
    t.update({inRegion(0, 0)}, 0.25);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.update({}, 0.25).empty()) << i;
        EXPECT_EQ(t.levelOf({0, 0}), Level::Foreground);
        // The region keeps its level through the grace countdown, but with no players present it
        // is no player's region.
        EXPECT_TRUE(t.playerRegions().empty());
    }
    EXPECT_DOUBLE_EQ(t.regions().at({0, 0}).graceSecondsRemaining, 0.25);
    const auto changes = t.update({}, 0.25);
    EXPECT_EQ(changes, (std::vector<ActiveRegionChange>{{0, 0, Level::Foreground, Level::Inactive}}));
    EXPECT_EQ(t.levelOf({0, 0}), Level::Inactive);
    EXPECT_TRUE(t.regions().empty());
    expectConsistent(t);
}

TEST(ActiveRegionTracker, ReturningPlayerRefillsGraceAndMayChangeLevel) {
    // The first update stamps (0, 0) as foreground and (1, 0) as background. Moving away to (5, 0)
    // with step 0.5 leaves both in grace with 0.5 left.
    ActiveRegionTracker t(makeConfig(24, 0, 1, 1.0));
    t.update({inRegion(0, 0)}, 0.25);
    t.update({inRegion(5, 0)}, 0.5); // (0, 0) and (1, 0) now in grace
    EXPECT_EQ(t.levelOf({1, 0}), Level::Background);
    // The player comes back one region further: (1, 0) becomes its own.
    const auto changes = t.update({inRegion(1, 0)}, 0.5);
    EXPECT_EQ(t.levelOf({1, 0}), Level::Foreground);
    // Back at (1, 0), the player's background disc covers (0, 0) again, so its grace is refilled
    // to the full 1.0.
    EXPECT_DOUBLE_EQ(t.regions().at({0, 0}).graceSecondsRemaining, 1.0);
    bool promoted = false;
    for (const auto& c : changes) {
        promoted |= c == ActiveRegionChange{1, 0, Level::Background, Level::Foreground};
    }
    EXPECT_TRUE(promoted);
    expectConsistent(t);
}

TEST(ActiveRegionTracker, InvalidStepsAndZeroGrace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ActiveRegionTracker t(makeConfig(24, 0, 0, 1.0));
    t.update({inRegion(0, 0)}, 0.25);
    // NaN, negative or infinite steps report no change and leave the grace untouched.
    for (double dt : {nan, -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(t.update({}, dt).empty());
        EXPECT_DOUBLE_EQ(t.regions().at({0, 0}).graceSecondsRemaining, 1.0) << dt;
    }

    // With zero grace a region lapses on the first update without its player, whatever the step.
    ActiveRegionTracker zero(makeConfig(24, 0, 0, 0.0));
    zero.update({inRegion(2, 2)}, 0.25);
    EXPECT_EQ(zero.update({}, nan),
              (std::vector<ActiveRegionChange>{{2, 2, Level::Foreground, Level::Inactive}}));
}

TEST(ActiveRegionTracker, DiscsAtTheEdgeOfTheCoordinateRange) {
    // A player mapped to the outermost region: its disc is cut off instead of
    // wrapping round.
    ActiveRegionTracker t(makeConfig(1, 1, 2, 1.0));
    // Region size 1 puts x = 3e38 in region INT32_MAX. Of the 13 disc cells, those with dx = 1 (3
    // cells) and dx = 2 (1 cell) lie beyond the edge, which leaves 9.
    t.update({{3e38f, 0.0f, 0.0f}}, 0.1);
    expectConsistent(t);
    const std::int32_t edge = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(t.levelOf({edge, 0}), Level::Foreground);
    EXPECT_EQ(t.levelOf({edge - 2, 0}), Level::Background);
    EXPECT_EQ(t.regions().size(), 9u); // 13 minus the 4 cells beyond the edge
}

namespace {

// The tracker's rules written out plainly: every player stamps its whole
// disc into an ordered map.
class ReferenceTracker {
public:
    explicit ReferenceTracker(const ActiveRegionConfig& config) : c(config) {}

    std::vector<ActiveRegionChange> update(const std::vector<Gl::Point>& players, double dt) {
        // A real tracker is built only to borrow regionOf, so both sides map points the same way.
        const ActiveRegionTracker shape(c);
        const std::int64_t b = c.backgroundRadiusRegions;
        const std::int64_t f = c.foregroundRadiusRegions;
        std::map<ActiveRegionPos, Level> wanted;
        for (const Gl::Point& point : players) {
            const ActiveRegionPos r = shape.regionOf(point);
            // The loops work in 64 bits so that r.x + dx cannot overflow at the int32 edges. Cells
            // outside the disc or outside the range are skipped.
            for (std::int64_t dx = -b; dx <= b; ++dx) {
                for (std::int64_t dz = -b; dz <= b; ++dz) {
                    const std::int64_t x = r.x + dx;
                    const std::int64_t z = r.z + dz;
                    if (dx * dx + dz * dz > b * b || x < INT32_MIN || x > INT32_MAX || z < INT32_MIN ||
                        z > INT32_MAX) {
                        continue;
                    }
                    Level& entry = wanted[{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)}];
                    // Overlapping discs keep the higher level, with Foreground ranking above
                    // Background in this comparison.
                    entry = std::max(entry, dx * dx + dz * dz <= f * f ? Level::Foreground : Level::Background);
                }
            }
        }
        std::vector<ActiveRegionChange> changes;
        // Every wanted region gets its grace refilled. A change is recorded only when its level
        // differs, and the map's order gives the sorted sequence.
        for (const auto& [region, level] : wanted) {
            RegionActivity& state = regions[region];
            state.graceSecondsRemaining = c.deactivationGraceSeconds;
            if (state.level != level) {
                changes.push_back({region.x, region.z, state.level, level});
                state.level = level;
            }
        }
        // Unwanted regions count down; one whose grace would reach zero or below is erased with a
        // change to Inactive. These changes follow the wanted ones in the vector, and the test
        // compares whole vectors, so the tracker must use the same order.
        for (auto it = regions.begin(); it != regions.end();) {
            if (wanted.contains(it->first)) {
                ++it;
            } else if (it->second.graceSecondsRemaining - dt > 0.0) {
                it->second.graceSecondsRemaining -= dt;
                ++it;
            } else {
                changes.push_back({it->first.x, it->first.z, it->second.level, Level::Inactive});
                it = regions.erase(it);
            }
        }
        return changes;
    }

    ActiveRegionConfig c;
    std::map<ActiveRegionPos, RegionActivity> regions;
};

} // namespace

TEST(ActiveRegionTracker, WalkingCrowdsGiveWhatEveryDiscStampedOneByOneGives) {
    // A fixed seed makes every run walk the same crowd.
    std::mt19937 random(31);
    // Close together (one table of regions) and far apart (a sorted list).
    for (const float spread : {600.0f, 200000.0f}) {
        const ActiveRegionConfig config = makeConfig(24, 3, 7, 0.3);
        ActiveRegionTracker tracker(config);
        ReferenceTracker reference(config);
        std::uniform_real_distribution<float> place(-spread, spread);
        std::uniform_real_distribution<float> step(-40.0f, 40.0f);
        std::vector<Gl::Point> players(12);
        for (Gl::Point& p : players) {
            p = {place(random), 0.0f, place(random)};
        }
        for (int tick = 0; tick < 40; ++tick) {
            // On ticks 9, 19, 29 and 39 only the first 4 of 12 players are present, so the others'
            // regions start their 0.3 s grace and are wanted again on the next tick.
            const std::size_t count = tick % 10 == 9 ? players.size() / 3 : players.size();
            const std::vector<Gl::Point> present(players.begin(), players.begin() + static_cast<long>(count));
            // ASSERT stops at the first differing tick and reports the spread and tick where it
            // happened.
            ASSERT_EQ(tracker.update(present, 0.1), reference.update(present, 0.1)) << spread << " " << tick;
            ASSERT_EQ(tracker.regions().size(), reference.regions.size());
            expectConsistent(tracker);
            for (Gl::Point& p : players) {
                p.x += step(random);
                p.z += step(random);
            }
        }
    }
}
