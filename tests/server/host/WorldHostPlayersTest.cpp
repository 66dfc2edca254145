/*
 * Tests how the world host creates, lists and removes players and turns their input commands into
 * speeds. Each join through createPlayerForSession picks a spot on a spawn lattice, builds a grass
 * platform under it and queues both a join and the block updates. MovementTest halts the engine
 * and sets the player's position, speed and ground or water state directly. It then reads back the
 * speed straight after each applyInputCommand, so every case shows the effect of one input alone.
 */
#include "server/host/WorldHost.h"

#include "core/BlockData.h"
#include "tests/support/WorldHostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace Mossgrid::Test {
namespace {

using Flags = Net::MovementFlags;

class WorldHostPlayersTest : public WorldHostFixture {
protected:
    // Every queued update as (x, y, z, type).
    std::set<std::tuple<int, int, int, int>> takeUpdates() {
        std::set<std::tuple<int, int, int, int>> result;
        for (const Net::BlockUpdate& u : host->takeBlockUpdates()) {
            // Platform writes must be plain updates, never replacements.
            EXPECT_FALSE(u.replace);
            result.emplace(u.position.x, u.position.y, u.position.z, Packed::typeId(u.block));
        }
        return result;
    }
};

// The 26 spawns fill a 5 by 5 lattice with a step of 12, x changing fastest: id 2 moves to x -12
// and id 6 starts the second row at z -12. Id 13 is the centre (0, 0), id 25 the far corner (24,
// 24), and id 26 wraps back to id 1's spot.
TEST_F(WorldHostPlayersTest, JoinsTakeTheSpawnLatticeInIdOrder) {
    startHost();
    haltEngine();
    std::vector<Net::PlayerSpawn> spawns;
    for (int i = 0; i < 26; ++i) {
        spawns.push_back(host->createPlayerForSession(PlayerProfile{}));
    }
    struct Expected {
        std::uint32_t id;
        float x, z;
    };
    for (const Expected& e : {Expected{1, -24, -24}, Expected{2, -12, -24}, Expected{6, -24, -12},
                              Expected{13, 0, 0}, Expected{25, 24, 24}, Expected{26, -24, -24}}) {
        // Names the id in any failure inside the loop.
        SCOPED_TRACE(e.id);
        const Net::PlayerSpawn& s = spawns[e.id - 1];
        EXPECT_EQ(s.playerId, e.id);
        EXPECT_EQ(s.x, e.x);
        EXPECT_EQ(s.y, 5.5f); // grass at y = 0, half a player above its top
        EXPECT_EQ(s.z, e.z);
        EXPECT_EQ(s.sizeX, 2.0f);
        EXPECT_EQ(s.sizeY, 10.0f);
        EXPECT_EQ(s.sizeZ, 2.0f);
    }
    withWorld([&](World& world) {
        EXPECT_EQ(world.objectCount(), 26u);
        const Player& p = playerIn(world, 13);
        EXPECT_EQ(p.position, (Gl::Point{0.0f, 5.5f, 0.0f}));
        // A new player's hydration follows the config: enabled as survival is, and the pack full
        // to its capacity.
        EXPECT_EQ(p.hydration.enabled, config.survival.enabled);
        EXPECT_EQ(p.hydration.waterMl, config.survival.packCapacityMl);
    });
    EXPECT_TRUE(contains(logText(), "spawn player id=1 at [-24, 5.5, -24]\n")) << logText();
}

// The rock column at (-25, -23) lies inside the 5 by 5 area around the first spawn spot (-24,
// -24), so it raises the spawn.
TEST_F(WorldHostPlayersTest, PlatformSitsOnTheHighestBlockAndIsBroadcast) {
    startHost();
    haltEngine();
    withWorld([](World& world) {
        for (int y = 1; y <= 20; ++y) {
            world.putBlock(BlockData(BlockPos(-25, y, -23), BlockType::Rock));
        }
    });
    const Net::PlayerSpawn spawn = host->createPlayerForSession(PlayerProfile{});
    // The top rock is at y 20. Its top face at 20.5 plus half the 10-high player gives 25.5.
    EXPECT_EQ(spawn.y, 25.5f);

    const auto updates = takeUpdates();
    withWorld([&](World& world) {
        for (int x = -26; x <= -22; ++x) {
            for (int z = -26; z <= -22; ++z) {
                EXPECT_EQ(world.getBlock(BlockPos(x, 20, z)).type(), BlockType::Grass) << x << "," << z;
                EXPECT_TRUE(updates.contains({x, 20, z, 2})) << x << "," << z;
                // The 11 layers above the platform, y 21 to 31, are cleared, which leaves room for
                // a player 10 blocks tall.
                for (int y = 21; y <= 31; ++y) {
                    EXPECT_TRUE(world.getBlock(BlockPos(x, y, z)).isEmpty());
                }
            }
        }
        // Below the platform the column stays.
        EXPECT_EQ(world.getBlock(BlockPos(-25, 19, -23)).type(), BlockType::Rock);
    });
    // Only what changed goes out: the 25 grass blocks, not the air that was there.
    EXPECT_EQ(updates.size(), 25u);
}

TEST_F(WorldHostPlayersTest, PlatformAtTheWorldsEdgeKeepsToTheWorld) {
    // The platform would span x and z from -26 to -22 but is clipped to -24 to -22. That makes 3
    // by 3, so 9 updates at the rock's height, y 3.
    config.world.sizeXzBlocks = 48; // x and z from -24 to 23
    startHost();
    haltEngine();
    withWorld([](World& world) { world.putBlock(BlockData(BlockPos(-23, 3, -23), BlockType::Rock)); });
    const Net::PlayerSpawn spawn = host->createPlayerForSession(PlayerProfile{});
    EXPECT_EQ(spawn.x, -24.0f);
    // Rock top at 3.5 plus half the player height of 5 gives 8.5.
    EXPECT_EQ(spawn.y, 8.5f);

    std::set<std::tuple<int, int, int, int>> expected;
    for (int x = -24; x <= -22; ++x) {
        for (int z = -24; z <= -22; ++z) {
            expected.emplace(x, 3, z, 2);
        }
    }
    EXPECT_EQ(takeUpdates(), expected);
}

// The profile has an empty uuid, a name of only spaces and a control character, and a non-default
// skin tone. The join stores instead a session uuid, a numbered name and the default appearance.
TEST_F(WorldHostPlayersTest, RegistryQueuesJoinsAndLeaves) {
    startHost();
    haltEngine();
    PlayerProfile bare;
    bare.uuid = "";
    bare.name = " \x01 ";
    bare.appearance.skinTone = 200;
    const std::uint32_t first = host->createPlayerForSession(bare).playerId;
    const std::uint32_t second = join("uuid-b", "Bea");
    // A repeated uuid is still accepted as a new player with a new id.
    const std::uint32_t third = join("uuid-b", "Bea again");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(third, 3u);

    const auto joins = host->takePlayerJoins();
    ASSERT_EQ(joins.size(), 3u);
    EXPECT_EQ(joins[0].playerId, first);
    EXPECT_EQ(joins[0].profile.uuid, "session-1");
    EXPECT_EQ(joins[0].profile.name, "Player 1");
    EXPECT_EQ(joins[0].profile.appearance, PlayerAppearance{});
    EXPECT_EQ(joins[1].profile.uuid, "uuid-b");
    EXPECT_EQ(joins[2].profile.uuid, "uuid-b");
    // takePlayerJoins drains the queue. createPlayerList is built from the current players and
    // matches the three joins.
    EXPECT_TRUE(host->takePlayerJoins().empty());
    EXPECT_EQ(host->createPlayerList(), joins);

    // Input is stored for the player first, so the checks below show that removal clears the
    // stored flags and look.
    host->applyInputCommand(Net::InputCommand{second, Flags::Forward, 10.0f, 0.0f});
    host->removePlayer(second);
    host->removePlayer(77); // unknown: still announced
    // Leaves come out in call order, and a second take finds the queue drained.
    EXPECT_EQ(host->takePlayerLeaves(), (std::vector<std::uint32_t>{second, 77}));
    EXPECT_TRUE(host->takePlayerLeaves().empty());
    EXPECT_FALSE(host->inputFlags.contains(second));
    EXPECT_FALSE(host->lookAngles.contains(second));

    // The list stays in id order without the removed player.
    const auto list = host->createPlayerList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].playerId, first);
    EXPECT_EQ(list[1].playerId, third);
    withWorld([&](World& world) {
        EXPECT_EQ(world.objectCount(), 2u);
        EXPECT_EQ(Server::WorldHost::findPlayer(world, second), nullptr);
    });
    // Ids are never reused.
    EXPECT_EQ(join(), 4u);
}

// The movement model, with the engine halted so that only the input changes speeds.
class MovementTest : public WorldHostPlayersTest {
protected:
    // Each test starts with one joined player resting at the origin, 5.5 being half a player above
    // the grass top.
    void SetUp() override {
        startHost();
        haltEngine();
        id = join();
        place({0.0f, 5.5f, 0.0f});
    }

    // Puts the player at p, resting on the ground, walking, with no speed.
    void place(const Gl::Point& p, bool onSurface = true, bool inWater = false) {
        withWorld([&](World& world) {
            Player& player = playerIn(world, id);
            player.position = p;
            player.speed = {};
            player.onSurface = onSurface;
            player.inWater = inWater;
            // Flying is cleared so that leftover state from an earlier case cannot carry over.
            player.setFlying(false);
        });
    }
    void setSpeed(const Gl::Vector& v) {
        withWorld([&](World& world) { playerIn(world, id).speed = v; });
    }
    // Sends one command and returns the speed it left. With the engine halted, nothing else
    // changes the speed in between.
    Gl::Vector input(std::uint32_t flags, float yaw = 0.0f, float pitch = 0.0f) {
        host->applyInputCommand(Net::InputCommand{id, flags, yaw, pitch});
        return withWorld([&](World& world) { return playerIn(world, id).speed; });
    }

    std::uint32_t id = 0;
};

// Per-axis tolerance, because the expected values come from sqrt and trigonometry.
void expectSpeed(const Gl::Vector& actual, const Gl::Vector& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << "y";
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << "z";
}

// On the ground, walking gives 12 and sprinting 20 along the yaw: 0 points to +x, 90 to +z, and
// right is +z at yaw 0. The vertical -1 set before each case passes through unchanged, because no
// case presses Up without Down.
TEST_F(MovementTest, WalkingOnTheGround) {
    // Forward plus left is scaled to length 12, so each axis gets 12/√2 ≈ 8.485.
    const float diagonal = 12.0f / std::sqrt(2.0f);
    struct Case {
        const char* name;
        std::uint32_t flags;
        float yaw;
        Gl::Vector expected;
    };
    const Case cases[] = {
        {"forward along x", Flags::Forward, 0.0f, {12, -1, 0}},
        {"forward along z", Flags::Forward, 90.0f, {0, -1, 12}},
        {"sprint", Flags::Forward | Flags::Sprint, 0.0f, {20, -1, 0}},
        {"backward", Flags::Backward, 0.0f, {-12, -1, 0}},
        {"forward wins over backward", Flags::Forward | Flags::Backward, 0.0f, {12, -1, 0}},
        {"right", Flags::Right, 0.0f, {0, -1, 12}},
        {"left wins over right",
         Flags::Left | Flags::Right | Flags::Forward,
         0.0f,
         {diagonal, -1, -diagonal}},
        {"no direction stops", 0, 0.0f, {0, -1, 0}},
        {"down alone on the ground", Flags::Down, 0.0f, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place({0.0f, 5.5f, 0.0f});
        setSpeed({3.0f, -1.0f, 3.0f});
        expectSpeed(input(c.flags, c.yaw), c.expected);
    }
}

TEST_F(MovementTest, LookAnglesTurnToRadiansAsDegreesTimesPiOver180) {
    // The walking speed for every whole yaw, from radians = degrees x 3.1415927 / 180
    // taken in that order; a folded factor differs in the last bit for many of them.
    const auto unit = [](const Gl::Vector& v) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return v * (1.0f / length);
    };
    std::vector<int> differing;
    for (int degrees = -360; degrees <= 360; ++degrees) {
        // The float product is taken in the same order the host is expected to use. The comparison
        // below is exact, so any other rounding shows up as a differing yaw.
        const float yaw = static_cast<float>(degrees) * 3.1415927f / 180.0f;
        const Gl::Vector forward =
            unit({std::cos(yaw) * std::cos(0.0f), 0.0f, std::sin(yaw) * std::cos(0.0f)});
        const Gl::Vector expected = unit(forward) * 12.0f;
        place({0.0f, 5.5f, 0.0f});
        const Gl::Vector actual = input(Flags::Forward, static_cast<float>(degrees));
        if (actual.x != expected.x || actual.z != expected.z) {
            differing.push_back(degrees);
        }
    }
    // The message is streamed only when the check fails, so front() is never reached on an empty
    // list.
    EXPECT_TRUE(differing.empty()) << differing.size() << " yaws differ, the first " << differing.front();
}

// A jump gives 10 upwards only when Up goes from released to pressed. Holding it gives nothing,
// and releasing it with input(0) lets the next press jump again, here together with walking.
TEST_F(MovementTest, JumpOnlyOnThePressOfUp) {
    expectSpeed(input(Flags::Up), {0, 10, 0});
    setSpeed({});
    expectSpeed(input(Flags::Up), {0, 0, 0}); // held: no second jump
    expectSpeed(input(0), {0, 0, 0});
    expectSpeed(input(Flags::Up | Flags::Forward), {12, 10, 0});

    // In the air the input changes nothing, not even with a fresh press.
    place({0.0f, 15.5f, 0.0f}, false);
    setSpeed({1.0f, -3.0f, 1.0f});
    // Releases Up first, so the next command is a fresh press. It still changes nothing while
    // airborne.
    input(0);
    expectSpeed(input(Flags::Up | Flags::Forward), {1, -3, 1});
}

// Flying moves 12 on every axis and clears walking. In flight Up beats Down, whereas on the ground
// forward beats backward.
TEST_F(MovementTest, FlyingAndSwimming) {
    expectSpeed(input(Flags::Flying | Flags::Up | Flags::Forward), {12, 12, 0});
    withWorld([&](World& world) {
        EXPECT_TRUE(playerIn(world, id).flying);
        EXPECT_FALSE(playerIn(world, id).walking);
    });
    expectSpeed(input(Flags::Flying | Flags::Down), {0, -12, 0});
    expectSpeed(input(Flags::Flying | Flags::Up | Flags::Down), {0, 12, 0});
    // Flying is taken up in the air too.
    place({0.0f, 15.5f, 0.0f}, false);
    expectSpeed(input(Flags::Flying), {0, 0, 0});
    withWorld([&](World& world) { EXPECT_FALSE(playerIn(world, id).walking); });

    place({0.0f, 5.5f, 0.0f}, false, true);
    // Swimming speed is 5. A pitch of 30 gives 5·cos 30° ≈ 4.33 horizontally and 5·sin 30° = 2.5
    // upwards, and pressing Up while pitched down still gives the full 5 upwards.
    expectSpeed(input(Flags::Forward), {5, 0, 0});
    expectSpeed(input(Flags::Forward, 0.0f, 30.0f), {5 * std::cos(0.5235988f), 2.5f, 0});
    expectSpeed(input(Flags::Forward | Flags::Up, 0.0f, -30.0f), {5 * std::cos(0.5235988f), 5, 0});
    expectSpeed(input(Flags::Down), {0, -5, 0});
    setSpeed({0.0f, -0.7f, 0.0f});
    expectSpeed(input(0), {0, -0.7f, 0}); // no direction keeps the sinking speed
}

TEST_F(MovementTest, WadingSlowsAWalker) {
    // Full water at y = 1 has its surface at 1.5; feet at 0.9 stand 0.6 deep,
    // half the swimming depth.
    withWorld([](World& world) {
        for (int x = -1; x <= 1; ++x) {
            for (int z = -1; z <= 1; ++z) {
                world.putBlock(BlockData(BlockPos(x, 1, z), BlockType::Water));
            }
        }
    });
    place({0.0f, 5.9f, 0.0f});
    // Wading at this depth gives 8.5 for walking and 12.5 for sprinting, against 12 and 20 on dry
    // ground.
    expectSpeed(input(Flags::Forward), {8.5f, 0, 0});
    place({0.0f, 5.9f, 0.0f});
    expectSpeed(input(Flags::Forward | Flags::Sprint), {12.5f, 0, 0});
    // Flying over water is not slowed.
    expectSpeed(input(Flags::Forward | Flags::Flying), {12, 0, 0});

    // Deeper than the swimming depth: 5, sprint or not.
    withWorld([](World& world) {
        for (int x = -1; x <= 1; ++x) {
            for (int z = -1; z <= 1; ++z) {
                world.putBlock(BlockData(BlockPos(x, 2, z), BlockType::Water));
            }
        }
    });
    // The second layer at y 2 raises the surface past the swimming depth, so even a sprint gives
    // 5.
    place({0.0f, 5.9f, 0.0f});
    expectSpeed(input(Flags::Forward | Flags::Sprint), {5, 0, 0});
}

// With survival on and health 0, horizontal and upward input are dropped and flying is refused,
// but the existing vertical speed of -4 stays. The flags are still recorded as sent.
TEST_F(MovementTest, IncapacitatedPlayerOnlyFalls) {
    withWorld([&](World& world) {
        Player& p = playerIn(world, id);
        p.hydration.enabled = true;
        p.hydration.health = 0.0;
    });
    setSpeed({3.0f, -4.0f, 3.0f});
    expectSpeed(input(Flags::Forward | Flags::Up | Flags::Flying), {0, -4, 0});
    withWorld([&](World& world) { EXPECT_FALSE(playerIn(world, id).flying); });
    EXPECT_EQ(host->inputFlags.at(id), Flags::Forward | Flags::Up | Flags::Flying);

    // Health alone does not count while survival is off for the player.
    withWorld([&](World& world) { playerIn(world, id).hydration.enabled = false; });
    place({0.0f, 5.5f, 0.0f});
    expectSpeed(input(Flags::Forward), {12, 0, 0});
}

// A NaN or infinite yaw or pitch drops the whole command: the speed stays (1, 0, 1) and neither
// flags nor look are stored.
TEST_F(MovementTest, InputWithoutANumberForAnAngleIsIgnored) {
    setSpeed({1.0f, 0.0f, 1.0f});
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        expectSpeed(input(Flags::Forward, bad, 0.0f), {1, 0, 1});
        expectSpeed(input(Flags::Forward, 0.0f, -bad), {1, 0, 1});
    }
    EXPECT_FALSE(host->inputFlags.contains(id));
    EXPECT_FALSE(host->lookAngles.contains(id));
    // Nor does input for a player that is not in the world store anything.
    host->applyInputCommand(Net::InputCommand{id + 1, Flags::Forward, 0.0f, 0.0f});
    EXPECT_FALSE(host->inputFlags.contains(id + 1));
}

} // namespace
} // namespace Mossgrid::Test
