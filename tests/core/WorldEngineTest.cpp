/*
 * Tests WorldEngine by running it over a GuardedWorld, either one step at a time (doWork, then
 * idle) or on its own thread (start, then stopRequested and join). They check what it reports to a
 * WorldEngineListener and how it moves Player objects placed by addPlayer. The "collisions" entry
 * of the shared Settings is read by the engine and is reset after each test. waitUntil bounds
 * every wait on the thread, so a test fails instead of hanging.
 */
#include "core/WorldEngine.h"

#include "core/GuardedWorld.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/World.h"

#include "tests/support/SmallWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Mossgrid;
using Mossgrid::Test::fillBlocks;
using Mossgrid::Test::makeFlatWorld;
using Mossgrid::Test::makeSmallWorld;

namespace {

constexpr float standingY = 5.5f;

// Polls until `done` holds or a generous deadline passes.
bool waitUntil(const std::function<bool()>& done) {
    // Twenty seconds leaves room for slow machines, and callers assert on the false result instead
    // of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // A short sleep keeps the poll from spinning a core while the engine thread works.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Position and onSurface are set before addObject, so the engine never sees a half-set player; the
// raw pointer is returned so that tests can read the player after the engine has moved it.
Player* addPlayer(World& world, std::uint32_t id, Gl::Point position, bool onSurface) {
    auto* player = new Player(id);
    player->position = position;
    player->onSurface = onSurface;
    world.addObject(player);
    return player;
}

// Used only from the test thread in step-by-step runs, so plain members need no atomics; `changed`
// keeps the ids in the order they were reported.
struct RecordingListener : WorldEngineListener {
    std::vector<std::uint32_t> changed;
    int idles = 0;
    void onEngineIdle() override { ++idles; }
    void objectChanged(DynamicObject* object) override { changed.push_back(object->id); }
};

// The engine's settings are the program's shared items; each test leaves
// "collisions" as it found it.
struct EngineTest : testing::Test {
    std::unique_ptr<Settings> settings = Settings::create();
    GuardedWorld guarded;

    // The second test sets "collisions" to "off", and the Settings object outlives the fixture's
    // engine.
    void TearDown() override { settings->setString("collisions", "on"); }
};

TEST_F(EngineTest, TickReportsMovedAndFallingObjectsInListOrder) {
    guarded.world = makeSmallWorld();
    // The rock row at y = 0 spans x from -16 to 8, so player 1 at x = 0 has a floor below it and
    // player 3 at x = 12 has none.
    fillBlocks(*guarded.world, {-16, 0, -16}, {8, 0, 15}, BlockType::Rock);
    Player* falling = addPlayer(*guarded.world, 1, {0, 20, 0}, false);
    addPlayer(*guarded.world, 2, {4, standingY, 4}, true);
    // No floor and no room below: it cannot move, but it still falls.
    Player* stuck = addPlayer(*guarded.world, 3, {12, 5, 0}, false);

    WorldEngine engine(nullptr, &guarded, settings.get());
    RecordingListener listener;
    engine.listener = &listener;
    for (int i = 0; i < 3; ++i) {
        engine.doWork();
        engine.tickDuration = 1.0; // skip the pause
        engine.idle();
    }
    // Each of the three rounds reports 1 then 3, in the order they were added; player 2 rests on
    // the surface and is never reported, while 3 is reported even though it does not move.
    EXPECT_EQ(listener.changed, (std::vector<std::uint32_t>{1, 3, 1, 3, 1, 3}));
    EXPECT_EQ(listener.idles, 3);
    // Player 3 is reported yet keeps its exact position, so a report does not require movement.
    EXPECT_EQ(stuck->position, (Gl::Point{12, 5, 0}));
    EXPECT_LT(falling->position.y, 20.0f);
    EXPECT_GE(engine.tickDuration, 0.0);
}

TEST_F(EngineTest, CollisionsSettingIsCachedAndRefreshedAtMostOnceASecond) {
    guarded.world = makeFlatWorld(5);
    const float onFloor = standingY + 5.0f;
    Player* player = addPlayer(*guarded.world, 1, {0, onFloor, 0}, false);
    player->speed.y = -49.9f;

    settings->setString("collisions", "off");
    WorldEngine engine(nullptr, &guarded, settings.get());
    // Read at construction already.
    EXPECT_FALSE(engine.collisionsAccessor.value);
    settings->setString("collisions", "on");

    // Refreshed less than a second ago: the cached "off" still holds.
    engine.lastRefresh = 1e300;
    engine.doWork();
    // With collisions off, one step lets the player sink 0.5 below the floor it stood on.
    EXPECT_EQ(player->position.y, onFloor - 0.5f);
    EXPECT_FALSE(engine.collisionsAccessor.value);

    // A refresh is due: "on" arrives and the object lands on the floor it sank into.
    engine.lastRefresh = -1.0;
    engine.doWork();
    EXPECT_TRUE(engine.collisionsAccessor.value);
    EXPECT_TRUE(player->onSurface);
    EXPECT_EQ(player->position.y, onFloor);
    // The refresh stores the current time, which is positive.
    EXPECT_GT(engine.lastRefresh, 0.0);
}

TEST_F(EngineTest, ThreadStartsTicksReportsAndStops) {
    guarded.world = makeFlatWorld();
    addPlayer(*guarded.world, 9, {0, 20, 0}, false);

    // Checks the locking of each call from the engine thread itself.
    struct Listener : WorldEngineListener {
        std::mutex* worldMutex = nullptr;
        std::atomic<int> idles{0};
        std::atomic<int> changes{0};
        std::atomic<bool> landed{false};
        std::atomic<bool> heldDuringChange{true};
        std::atomic<bool> freeWhenIdle{true};

        void onEngineIdle() override {
            // onEngineIdle must run with the world mutex free, so a try on this thread finds it
            // unlocked.
            std::unique_lock<std::mutex> lock(*worldMutex, std::try_to_lock);
            if (!lock.owns_lock()) {
                freeWhenIdle = false;
            }
            ++idles;
        }
        void objectChanged(DynamicObject* object) override {
            // Only the first report is probed, so the cost of a second thread is paid once.
            if (changes++ == 0) {
                // The probe runs on another thread because the engine thread may already own the
                // mutex, and try_lock by its owner is undefined for std::mutex.
                auto other = std::async(std::launch::async, [this] {
                    const bool got = worldMutex->try_lock();
                    if (got) {
                        worldMutex->unlock();
                    }
                    return got;
                });
                if (other.get()) {
                    heldDuringChange = false;
                }
            }
            // Each report overwrites the flag, so the wait below ends at the first report of a
            // player on its surface.
            landed = static_cast<Player*>(object)->onSurface;
        }
    } listener;
    listener.worldMutex = &guarded.mutex;

    WorldEngine engine(nullptr, &guarded, settings.get());
    engine.listener = &listener;
    engine.start();

    ASSERT_TRUE(waitUntil([&] { return listener.landed.load(); }));
    const int changesAtLanding = listener.changes;
    const int idlesAtLanding = listener.idles;
    // Resting players are no longer reported.
    ASSERT_TRUE(waitUntil([&] { return listener.idles >= idlesAtLanding + 5; }));
    EXPECT_EQ(listener.changes, changesAtLanding);

    engine.stopRequested = true;
    engine.join();
    EXPECT_TRUE(engine.finished);
    EXPECT_TRUE(listener.heldDuringChange);
    EXPECT_TRUE(listener.freeWhenIdle);

    // The lock is taken even though the engine has been joined, since guarded.world is meant to be
    // read under its mutex.
    std::lock_guard<std::mutex> lock(guarded.mutex);
    const Player* player = guarded.world->getPlayer();
    EXPECT_EQ(player->position, (Gl::Point{0, standingY, 0}));
    EXPECT_TRUE(player->onSurface);
}

TEST_F(EngineTest, RunsWithoutListenerSettingsOrWorld) {
    // No listener: objects still move.
    guarded.world = makeFlatWorld();
    Player* player = addPlayer(*guarded.world, 1, {0, 20, 0}, false);
    {
        // A null Settings is accepted; the engine then runs on whatever collision value it
        // defaults to.
        WorldEngine engine(nullptr, &guarded, nullptr);
        engine.start();
        const bool landed = waitUntil([&] {
            // The engine thread writes onSurface, so it is read under the world mutex.
            std::lock_guard<std::mutex> lock(guarded.mutex);
            return player->onSurface;
        });
        engine.stopRequested = true;
        engine.join();
        EXPECT_TRUE(landed);
    }

    // A world without objects, and no world at all: the cycle still idles.
    for (bool withWorld : {true, false}) {
        SCOPED_TRACE(withWorld ? "empty world" : "no world");
        // With a null world the engine still cycles; three idle rounds and no report are expected.
        guarded.world = withWorld ? makeSmallWorld() : nullptr;
        struct Counter : WorldEngineListener {
            std::atomic<int> idles{0};
            std::atomic<int> changes{0};
            void onEngineIdle() override { ++idles; }
            void objectChanged(DynamicObject*) override { ++changes; }
        } counter;
        WorldEngine engine(nullptr, &guarded, settings.get());
        engine.listener = &counter;
        engine.start();
        EXPECT_TRUE(waitUntil([&] { return counter.idles >= 3; }));
        engine.stopRequested = true;
        engine.join();
        EXPECT_EQ(counter.changes, 0);
    }
}

} // namespace
