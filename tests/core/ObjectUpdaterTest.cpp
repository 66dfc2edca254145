/*
 * Exercises ObjectUpdater against small test worlds: free fall and landing, leaving a surface,
 * gravity and speed floors in air and water, water depth, step-ups and walls, disabled collisions,
 * world bounds, wild positions, the block searches, and the trace lines it writes. Most tests use
 * Fixture, which owns a flat world, a log context with no logger behind it, and a Walker with id
 * 7. place() sets position, speed and onSurface, and step() builds a fresh ObjectUpdater for each
 * call and runs one updateObject. The expectations treat one step as a move of speed times 0.01,
 * with gravity starting on the step after the object leaves a surface.
 */
#include "core/ObjectUpdater.h"

#include "core/GridConfig.h"
#include "core/Player.h"
#include "core/World.h"

#include "util/Logger.h"

#include "tests/support/SmallWorld.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>

using namespace Mossgrid;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeFlatWorld;
using Mossgrid::Test::makeSmallWorld;
using Mossgrid::Test::TempDir;

namespace {

// A player that counts its landings and how often it was printed.
struct Walker : Player {
    using Player::Player;
    // print is const, so the counter it bumps is mutable. The quiet-log test uses it to prove the
    // logger never formatted the player.
    void print(std::ostream& os) const override {
        ++prints;
        Player::print(os);
    }
    // Counts the landing, then defers to Player so the base landing behaviour still runs.
    void onLanded() override {
        ++landings;
        Player::onLanded();
    }
    mutable int prints = 0;
    int landings = 0;
};

// Centre of a player standing on the floor at y = 0.
constexpr float standingY = 5.5f;

// No state carries between steps except the world and the player, because step() never reuses an
// updater.
struct Fixture : testing::Test {
    // The context has a null logger, so trace calls in these tests have nowhere to write.
    Vennick::LoggerContext log{nullptr, "WorldEngine"};
    // With the player's 10-high box, standingY puts the box bottom at 0.5, the currentBottom the
    // trace test expects on this floor.
    std::unique_ptr<World> world = makeFlatWorld();
    // Id 7 is the object=7 that appears in the expected trace lines.
    Walker player{7};

    void place(Gl::Point p, Gl::Vector speed, bool onSurface) {
        player.position = p;
        player.speed = speed;
        player.onSurface = onSurface;
    }
    // collisions goes straight to the updater's constructor. Passing false lets objects pass
    // through blocks, but world bounds still apply.
    bool step(bool collisions = true) {
        ObjectUpdater updater(world.get(), &log, collisions);
        return updater.updateObject(&player);
    }
};

using Falling = Fixture;
using Walking = Fixture;
using Swimming = Fixture;
using Bounds = Fixture;

TEST_F(Falling, FreeFallGainsSpeedEachStepAndLandsOnTheFloor) {
    place({0, 20, 0}, {}, false);

    // Gravity is added before the move. The first step's speed is the float sum -0.19999999, not
    // -0.2, and the position moves by that new speed times 0.01.
    ASSERT_TRUE(step());
    EXPECT_EQ(player.speed.y, -0.19999999f);
    EXPECT_NE(player.speed.y, -0.2f);
    EXPECT_EQ(player.position.y, 20.0f + -0.19999999f * 0.01f);
    EXPECT_FALSE(player.onSurface);
    ASSERT_TRUE(step());
    // Speed keeps accumulating by the same amount each step while airborne.
    EXPECT_EQ(player.speed.y, -0.19999999f - 0.19999999f);

    int steps = 2;
    bool reported = true;
    // The 10000-step cap stops the loop if the player never lands.
    while (!player.onSurface && steps < 10000) {
        reported = step();
        ++steps;
    }
    ASSERT_TRUE(player.onSurface);
    // The landing move itself reports false, but the step still reports the fall.
    EXPECT_TRUE(reported);
    EXPECT_EQ(player.position, (Gl::Point{0, standingY, 0}));
    EXPECT_EQ(player.speed, (Gl::Vector{}));
    EXPECT_EQ(player.landings, 1);

    // At rest: no gravity, no move, nothing to report.
    EXPECT_FALSE(step());
    EXPECT_EQ(player.position, (Gl::Point{0, standingY, 0}));
    EXPECT_EQ(player.landings, 1);
}

// A flying player on a floor 5 blocks high falls at -100, which would move 1 down to 9.9. The move
// is clipped to 10.5, where the box bottom meets the floor top. It lands, and walking is set
// again, but step reports false.
TEST_F(Falling, ObjectThatIsNotWalkingLandsWithoutReportingAChange) {
    world = makeFlatWorld(5);
    player.setFlying(true);
    place({0, 10.9f, 0}, {0, -100, 0}, false);

    EXPECT_FALSE(step());
    EXPECT_EQ(player.position, (Gl::Point{0, 10.5f, 0}));
    EXPECT_EQ(player.speed.y, 0.0f);
    EXPECT_TRUE(player.onSurface);
    EXPECT_EQ(player.landings, 1);
    EXPECT_TRUE(player.walking);
}

// Each case starts on the surface. Walking off with no floor beneath, or a jump of 5, clears
// onSurface. A rise of 0.5 * 0.01 = 0.005 keeps it set.
TEST_F(Falling, LeavingTheSurface) {
    struct Case {
        const char* name;
        bool floor;
        Gl::Vector speed;
        bool staysOnSurface;
    };
    const Case cases[] = {
        {"walks off into the air", false, {10, 0, 0}, false},
        {"jumps", true, {0, 5, 0}, false},
        {"rises no more than 0.01", true, {0, 0.5f, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = c.floor ? makeFlatWorld() : makeSmallWorld();
        place({0, standingY, 0}, c.speed, true);

        EXPECT_TRUE(step());
        // The move uses the unchanged speed; for example, the jump ends at 5.5 + 0.05 = 5.55.
        EXPECT_EQ(player.position, (Gl::Point{0, standingY, 0} + c.speed * 0.01f));
        EXPECT_EQ(player.onSurface, c.staysOnSurface);
        // Gravity starts with the step after the one that left the surface.
        EXPECT_EQ(player.speed.y, c.speed.y);
        if (!c.staysOnSurface) {
            EXPECT_TRUE(step());
            EXPECT_EQ(player.speed.y, c.speed.y - 0.19999999f);
        }
    }
}

// In air, gravity adds -0.19999999 and speed is floored at -50: -49.9 becomes -50.1, which is held
// at -50. In water, the step is -0.04 and the floor is -5.
TEST_F(Swimming, GravityAndSpeedFloorInAirAndWater) {
    struct Case {
        bool water;
        float speedBefore;
        float speedAfter;
    };
    const Case cases[] = {
        {false, 0.0f, -0.19999999f}, {false, -49.9f, -50.0f}, {false, -60.0f, -50.0f},
        {true, 0.0f, -0.04f},        {true, -4.99f, -5.0f},   {true, -10.0f, -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "water=" << c.water << " speed=" << c.speedBefore);
        world = makeFlatWorld();
        if (c.water) {
            // The water column from y 1 to 25 surrounds the whole box of a player centred at 15.
            fillBlocks(*world, {-4, 1, -4}, {4, 25, 4}, BlockType::Water);
        }
        place({0, 15, 0}, {0, c.speedBefore, 0}, false);

        EXPECT_TRUE(step());
        EXPECT_EQ(player.inWater, c.water);
        EXPECT_EQ(player.speed.y, c.speedAfter);
        EXPECT_EQ(player.position.y, 15.0f + c.speedAfter * 0.01f);
    }
}

// Each full cell counts as one block of depth, and an empty water cell still counts 0.12. A depth
// of 1 is not enough for isInWater, but 2 is. Water entirely below the box bottom counts nothing.
TEST_F(Swimming, WaterDepthAboveTheBoxBottom) {
    struct Case {
        const char* name;
        int cells;             // full water cells stacked from y = 1
        std::uint8_t quantity; // of the top cell
        float bottom;          // of the 2 x 10 x 2 box
        float depth;
        bool inWater;
    };
    const Case cases[] = {
        {"no water", 0, 0, 0.5f, 0.0f, false},
        {"one full cell level with the bottom", 1, 255, 0.5f, 1.0f, false},
        {"two full cells", 2, 255, 0.5f, 2.0f, true},
        {"an empty water cell still has its film", 1, 0, 0.5f, 0.12f, false},
        {"surface below the bottom", 1, 255, 2.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = makeSmallWorld();
        for (int i = 0; i < c.cells; ++i) {
            BlockData water(BlockPos{0, 1 + i, 0}, BlockType::Water);
            // Only the top cell gets the case's quantity; the cells beneath it keep their default
            // fill.
            if (i == c.cells - 1) {
                water.setQuantity(c.quantity);
            }
            world->setBlock(water);
        }
        // The box is 10 high, so its centre sits 5 above the case's bottom.
        const Gl::Box box{{0, c.bottom + 5.0f, 0}, {2, 10, 2}};
        EXPECT_FLOAT_EQ(waterDepth(*world, box), c.depth);
        ObjectUpdater updater(world.get(), &log, true);
        EXPECT_EQ(updater.isInWater(box), c.inWater);
    }
}

// A slab of `height` blocks at x = 2 across the player's path, on the floor.
TEST_F(Walking, StepUpsAndWalls) {
    struct Case {
        int height;
        bool moved;
        Gl::Point position;
        Gl::Vector speed;
    };
    const float x = 60.0f * 0.01f;
    // One step's travel to x = 0.6 climbs a slab of 1, 2 or 3 blocks, leaving x speed at 60, 45
    // and 30. A 4-block slab is a wall: the player stays put, its speed is zeroed and step reports
    // false.
    const Case cases[] = {
        {1, true, {x, standingY + 1, 0}, {60, 0, 0}},
        {2, true, {x, standingY + 2, 0}, {45, 0, 0}},
        {3, true, {x, standingY + 3, 0}, {30, 0, 0}},
        {4, false, {0, standingY, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        world = makeFlatWorld();
        // The slab spans z -3..3 at x = 2, so the player's 2-wide box cannot slip around it.
        fillBlocks(*world, {2, 1, -3}, {2, c.height, 3}, BlockType::Rock);
        place({0, standingY, 0}, {60, 0, 0}, true);

        EXPECT_EQ(step(), c.moved);
        EXPECT_EQ(player.position, c.position);
        EXPECT_EQ(player.speed, c.speed);
        EXPECT_TRUE(player.onSurface);
    }
}

// Twenty steps of 0.6 in x and -0.3 in z give 12 and -6. The floor never counts as an obstacle or
// stops the walk.
TEST_F(Walking, FlatGroundDoesNotCollide) {
    place({0, standingY, 0}, {60, 0, -30}, true);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(step());
    }
    EXPECT_FLOAT_EQ(player.position.x, 12.0f);
    EXPECT_FLOAT_EQ(player.position.z, -6.0f);
    EXPECT_EQ(player.position.y, standingY);
    EXPECT_EQ(player.speed, (Gl::Vector{60, 0, -30}));
    EXPECT_TRUE(player.onSurface);
}

// The one-block step-up would lift the head into the rock at y = 11, so the step is refused. The
// player is treated as blocked, with zero speed.
TEST_F(Walking, StepUpWithoutHeadroomIsBlocked) {
    fillBlocks(*world, {2, 1, -3}, {2, 1, 3}, BlockType::Rock);
    // Just above the head: out of reach now, in the way once lifted by one.
    fillBlocks(*world, {-3, 11, -3}, {3, 11, 3}, BlockType::Rock);
    place({0, standingY, 0}, {60, 0, 0}, true);

    EXPECT_FALSE(step());
    EXPECT_EQ(player.position, (Gl::Point{0, standingY, 0}));
    EXPECT_EQ(player.speed, (Gl::Vector{}));
    EXPECT_TRUE(player.onSurface);
}

TEST_F(Walking, WithCollisionsOffObjectsPassThroughBlocks) {
    fillBlocks(*world, {2, 1, -3}, {2, 4, 3}, BlockType::Rock);
    place({0, standingY, 0}, {60, 0, 0}, true);
    EXPECT_TRUE(step(false));
    EXPECT_EQ(player.position, (Gl::Point{60.0f * 0.01f, standingY, 0}));
    EXPECT_EQ(player.speed, (Gl::Vector{60, 0, 0}));

    // Still falling under gravity, straight through the floor, never landed.
    place({0, standingY, 0}, {0, -49.9f, 0}, false);
    EXPECT_TRUE(step(false));
    // The speed -49.9 plus gravity is floored at -50, so the player drops 0.5 straight through the
    // floor.
    EXPECT_EQ(player.position.y, standingY + -50.0f * 0.01f);
    EXPECT_FALSE(player.onSurface);
    EXPECT_EQ(player.landings, 0);

    // The world's bounds still hold.
    EXPECT_TRUE(step(false));
    // The next target, 0.5 lower again, is outside the world, so y stays. The step still reports
    // true because the speed changed.
    EXPECT_EQ(player.position.y, standingY + -50.0f * 0.01f);
}

// moveObject refuses each target whose box would leave the world, with or without collisions.
// Position, speed and onSurface all stay exactly as placed.
TEST_F(Bounds, TargetsOutsideTheWorldAreRefusedWithoutAnyChange) {
    const Gl::Point targets[] = {
        {0, 27, 0},     // top face of the box on the upper bounds face
        {15.5f, 20, 0}, // beyond x = 16
        {0, 4.9f, 0},   // below the bottom
    };
    for (const Gl::Point& t : targets) {
        SCOPED_TRACE(testing::Message() << t);
        for (bool collisions : {true, false}) {
            place({0, 20, 0}, {1, 2, 3}, false);
            ObjectUpdater updater(world.get(), &log, collisions);
            EXPECT_FALSE(updater.moveObject(&player, t));
            EXPECT_EQ(player.position, (Gl::Point{0, 20, 0}));
            EXPECT_EQ(player.speed, (Gl::Vector{1, 2, 3}));
            EXPECT_FALSE(player.onSurface);
        }
    }
    world = makeSmallWorld();
    place({0, 5, 0}, {1, 2, 3}, false);
    ObjectUpdater updater(world.get(), &log, true);
    // In the small world, a target just under 27 is accepted.
    EXPECT_TRUE(updater.moveObject(&player, {0, 26.99f, 0}));
}

// A corrupted object record must not stall the tick.
TEST_F(Bounds, WildPositionsStayWhereTheyAre) {
    // A step with walking speed at a wild position reports false and sets no water state. With no
    // speed, the step reports true as gravity changes the speed, yet y never moves.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Gl::Point wild[] = {{nan, 20, 0}, {0, 1e30f, 0}, {-1e30f, 5.5f, 1e30f}};
    for (const Gl::Point& p : wild) {
        SCOPED_TRACE(testing::Message() << p);
        place(p, {60, 0, 0}, true);
        EXPECT_FALSE(step());
        EXPECT_FALSE(player.inWater);
        place(p, {}, false);
        EXPECT_TRUE(step()); // still falling
        EXPECT_EQ(player.position.y, p.y);
    }
}

// A plain DynamicObject with no speed set gets no update. updateObject reports false, even with a
// null log context.
TEST(ObjectUpdater, ObjectsThatDoNotMoveAreLeftAlone) {
    struct Marker : DynamicObject {
        using DynamicObject::DynamicObject;
        Gl::Box getBox(const Gl::Point& p) const override { return {p, getSize()}; }
        Gl::Vector getSize() const override { return {1, 1, 1}; }
        void print(std::ostream& os) const override { os << "Marker"; }
    };
    auto world = makeFlatWorld();
    Marker marker(3);
    ObjectUpdater updater(world.get(), nullptr, true);
    EXPECT_FALSE(updater.updateObject(&marker));
}

TEST(ObjectUpdater, SurfaceAndCollisionSearch) {
    auto world = makeFlatWorld();
    fillBlocks(*world, {2, 1, 0}, {2, 2, 0}, BlockType::Rock);
    world->setBlock(BlockData(BlockPos{-2, 1, 0}, BlockType::Water));
    ObjectUpdater updater(world.get(), nullptr, true);

    // Resting on the floor: support below, the floor itself out of the search.
    const Gl::Box standing{{0, standingY, 0}, {2, 10, 2}};
    EXPECT_TRUE(updater.isOnSurface(standing));
    // The pre-filled entry shows that findCollision clears the vector before searching.
    std::vector<BlockData> hits{BlockData(BlockType::Rock)};
    updater.findCollision(standing, hits);
    EXPECT_TRUE(hits.empty());

    // Support counts up to just under half a block of air below the box.
    EXPECT_TRUE(updater.isOnSurface({{0, standingY + 0.49f, 0}, {2, 10, 2}}));
    EXPECT_FALSE(updater.isOnSurface({{0, standingY + 0.5f, 0}, {2, 10, 2}}));

    // Water is not solid; the rock column is found in x, y, z order.
    updater.findCollision({{0, 6, 0}, {5, 10, 1}}, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].position, (BlockPos{2, 1, 0}));
    EXPECT_EQ(hits[1].position, (BlockPos{2, 2, 0}));
    EXPECT_EQ(hits[0].type(), BlockType::Rock);
}

// Boxes longer than a few dozen blocks take the cell-by-cell path.
TEST(ObjectUpdater, SearchesAlongBoxesWiderThanTheSmallWorld) {
    // This world is wider than the small world, so a 90-long box takes the cell-by-cell search
    // path.
    auto world = std::make_unique<World>(GridConfig(8, 8, 12, 4), 0); // 96 blocks wide
    world->setBlock(BlockData(BlockPos{-40, 1, 0}, BlockType::Rock));
    world->setBlock(BlockData(BlockPos{35, 2, 0}, BlockType::Rock));
    world->setBlock(BlockData(BlockPos{30, 1, 0}, BlockType::Water));
    ObjectUpdater updater(world.get(), nullptr, true);

    // The box covers x -45..45 and y 0.5..2.5. It finds both rocks, counts one cell of depth from
    // the water at x = 30, and has no support until rock is placed at (-44, 0).
    const Gl::Box longBox{{0, 1.5f, 0}, {90, 2, 1}};
    std::vector<BlockData> hits;
    updater.findCollision(longBox, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].position, (BlockPos{-40, 1, 0}));
    EXPECT_EQ(hits[1].position, (BlockPos{35, 2, 0}));
    EXPECT_FLOAT_EQ(waterDepth(*world, longBox), 1.0f);
    EXPECT_FALSE(updater.isOnSurface(longBox));
    world->setBlock(BlockData(BlockPos{-44, 0, 0}, BlockType::Rock));
    EXPECT_TRUE(updater.isOnSurface(longBox));
}

// Traces go to a real log file at the detail level.
TEST(ObjectUpdaterTrace, LinesOfStepUpsBlockingAndLanding) {
    TempDir dir;
    // The logger lives inside the lambda, so it is out of scope before the file is read.
    const std::string text = [&] {
        Vennick::Logger logger((dir / "trace.log").string(), 5);
        Vennick::LoggerContext log{&logger, "WorldEngine"};

        auto world = makeFlatWorld();
        fillBlocks(*world, {2, 1, -3}, {2, 1, 3}, BlockType::Rock);
        // The wall on the left is 4 blocks high, so walking left is blocked while walking right
        // steps up one block.
        fillBlocks(*world, {-2, 1, -3}, {-2, 4, 3}, BlockType::Rock);
        Walker player(7);
        player.position = {0, standingY, 0};
        player.onSurface = true;
        ObjectUpdater updater(world.get(), &log, true);

        player.speed = {60, 0, 0};
        updater.updateObject(&player);
        player.position = {0, standingY, 0};
        player.speed = {-60, 0, 0};
        updater.updateObject(&player);

        // Falling from 6.4 at -100 lands on the floor and produces the landing lines.
        player.position = {0, 6.4f, 0};
        player.speed = {0, -100, 0};
        player.onSurface = false;
        player.setFlying(true);
        updater.updateObject(&player);

        // At y = standingY + 1 there is a block of air under the box, so the walking player goes
        // off the surface.
        player.position = {8, standingY + 1.0f, 8};
        player.speed = {10, 0, 0};
        player.onSurface = true;
        updater.updateObject(&player);
        return TempDir::readFile(dir / "trace.log");
    }();

    // Each line is searched for on its own, so the test checks content, not order.
    const std::string expected[] = {
        "level 5 WorldEngine ",
        " pos= [0, 5.5, 0]; new pos= [0.6, 5.5, 0]; speed= [60, 0, 0]\n",
        " looking for collision at[center: [0.6, 5.5, 0] size: [2, 10, 2]]\n",
        "level 4 WorldEngine ",
        " try step-up object=7 pos=[0, 5.5, 0] newPos=[0.6, 5.5, 0] speed=[60, 0, 0] currentBottom=0.5 "
        "stepBlock=[2, 1, -1] stepTop=1.5 collisionCount=3\n",
        " step-up success object=7 steppedPos=[0.6, 6.5, 0] stepHeight=1 speedPenalty=1\n",
        " try step-up object=7 pos=[0, 5.5, 0] newPos=[-0.6, 5.5, 0] speed=[-60, 0, 0] currentBottom=0.5 "
        "stepBlock=[-2, 3, -1] stepTop=3.5 collisionCount=12\n",
        " looking for collision at[center: [-0.6, 8.5, 0] size: [2, 10, 2]]\n",
        " step-up rejected object=7 steppedPos=[-0.6, 8.5, 0] stepCollisionCount=3\n",
        " movement blocked object=7 pos=[0, 5.5, 0] newPos=[-0.6, 5.5, 0] speed=[-60, 0, 0] "
        "currentBottom=0.5 "
        "hasBlockingWall=true stepBlock=[-2, 3, -1] topmostBlock=[-2, 4, -1] collisionCount=12\n",
        " land from collision object=7 surfaceBlock=[-1, 0, -1]\n",
        " Player(id=7, pos=[0, 6.4, 0]) Landed\n",
        " Player(id=7, pos=[8, 6.5, 8]) off surface\n",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
    }
}

TEST(ObjectUpdaterTrace, NothingIsFormattedBelowTheTraceLevels) {
    TempDir dir;
    // Level 3 is below the step-up, landing and off-surface trace levels. The file stays empty,
    // and the player is never printed even though it lands.
    Vennick::Logger logger((dir / "quiet.log").string(), 3);
    Vennick::LoggerContext log{&logger, "WorldEngine"};
    auto world = makeFlatWorld();
    fillBlocks(*world, {2, 1, -3}, {2, 4, 3}, BlockType::Rock);
    Walker player(7);
    ObjectUpdater updater(world.get(), &log, true);

    player.position = {0, standingY, 0};
    player.speed = {60, 0, 0};
    player.onSurface = true;
    updater.updateObject(&player); // blocked
    player.position = {-8, 5.9f, 0};
    player.speed = {0, -100, 0};
    player.onSurface = false;
    updater.updateObject(&player); // landed
    player.speed = {0, 0, 10};
    player.position = {-8, 7, 0};
    updater.updateObject(&player); // off surface

    EXPECT_EQ(player.landings, 1);
    EXPECT_EQ(player.prints, 0);
    EXPECT_EQ(TempDir::readFile(dir / "quiet.log"), "");
}

} // namespace
