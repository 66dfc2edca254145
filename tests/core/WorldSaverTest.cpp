#include "core/WorldSaver.h"
#include "core/BlockData.h"
#include "core/GuardedWorld.h"
#include "core/Player.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/World.h"
#include "core/WorldCatalog.h"
#include "core/WorldEngine.h"
#include "core/WorldFiles.h"
#include "core/WorldLoader.h"

#include "tests/support/TempDir.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Mossgrid;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

namespace {

// A player that runs a hook while the saver serialises it.
class HookedPlayer : public Player {
public:
    HookedPlayer(std::uint32_t id, std::function<void()> hook) : Player(id), hook(std::move(hook)) {}
    void save(std::ostream& os) override {
        if (hook) {
            hook();
        }
        Player::save(os);
    }
    std::function<void()> hook;
};

std::string playerRecord(Player& p) {
    std::ostringstream out;
    p.save(out);
    return out.str();
}

// A world-data directory with a saver attached to a world, a logger on a
// file beside it, and no threads.
struct SaverFixture {
    TempDir dir;
    std::string worldDir = (dir / "world").string();
    Vennick::Logger logger{(dir / "log.txt").string(), 3};
    GuardedWorld guarded;
    std::unique_ptr<WorldSaver> saver;

    explicit SaverFixture(const GridConfig& config = GridConfig(4, 4, 6, 2), std::int32_t bottom = 0) {
        guarded.world = std::make_unique<World>(config, bottom);
        saver = std::make_unique<WorldSaver>(&logger, worldDir, &guarded);
        guarded.world->setListener(saver.get());
    }
    World& world() { return *guarded.world; }

    void put(const BlockPos& p, BlockType t) {
        std::lock_guard<std::mutex> lock(guarded.mutex);
        world().putBlock(BlockData(p, t));
    }
    // One write step as the thread would run it, whatever the time since the last.
    void writeStep() {
        saver->lastWrite = {};
        saver->doWork();
    }
    // The texts of the log lines, without level, tag and time.
    std::vector<std::string> logTexts(const std::string& level = "") const {
        std::istringstream in(TempDir::readFile(dir / "log.txt"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string w[5];
            for (auto& word : w) {
                words >> word;
            }
            std::string text;
            std::getline(words, text);
            if (level.empty() || w[1] == level) {
                out.push_back(text.substr(1));
            }
        }
        return out;
    }
    std::string gridFile(const GridItemPos& p) const { return saver->gridFilePath(p); }
};

// Grid file of an item: one record per cell in storage order.
std::string expectedGridFile(const World& world, const GridItemPos& pos) {
    const GridConfig& c = world.getGridConfig();
    std::string out;
    for (std::int32_t i = 0; i < c.itemVolume(); ++i) {
        const BlockPos p = world.blockPosOf(pos, i);
        std::string rec(BlockRecord::size, '\0');
        BlockRecord::encode(rec.data(), world.getBlock(p).word, p.x, p.y, p.z);
        out += rec;
    }
    return out;
}

std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            out[fs::relative(e.path(), root).string()] = TempDir::readFile(e.path());
        }
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A log that is a pipe nobody reads until `release`, with its buffer filled
// beforehand: the saver stops at its first log line of a write step, the
// "saving chunk" line that comes after it has taken the buffers out and
// before it writes a file.
class StalledLog {
public:
    explicit StalledLog(const fs::path& path) : path(path.string()) {
        if (::mkfifo(this->path.c_str(), 0600) == 0) {
            reader = ::open(this->path.c_str(), O_RDONLY | O_NONBLOCK);
        }
    }
    ~StalledLog() {
        release();
        drain.join();
        ::close(reader);
    }
    // After the logger has opened the pipe.
    void fill() {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ::fcntl(writer, F_SETPIPE_SZ, 4096);
        const char byte = 0;
        while (::write(writer, &byte, 1) == 1) {
        }
        ::close(writer);
    }
    // Reads everything from now on, so that the logger goes on.
    void release() {
        if (drain.joinable()) {
            return;
        }
        drain = std::thread([this] {
            char buffer[4096];
            while (!done) {
                if (::read(reader, buffer, sizeof buffer) <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    void finish() { done = true; }

    const std::string path;

private:
    int reader = -1;
    std::atomic<bool> done{false};
    std::thread drain;
};

// A saver on a small world whose log is a stalled pipe, with a write step
// running on a thread of its own.
struct StalledSaverFixture {
    TempDir dir;
    std::string worldDir = (dir / "world").string();
    StalledLog log{dir / "log.fifo"};
    Vennick::Logger logger{log.path, 3};
    GuardedWorld guarded;
    std::unique_ptr<WorldSaver> saver;
    std::thread writer;

    StalledSaverFixture() {
        log.fill();
        guarded.world = std::make_unique<World>(GridConfig(4, 4, 6, 2), 0);
        saver = std::make_unique<WorldSaver>(&logger, worldDir, &guarded);
        guarded.world->setListener(saver.get());
    }
    ~StalledSaverFixture() {
        log.release();
        if (writer.joinable()) {
            writer.join();
        }
        log.finish();
        guarded.world->setListener(nullptr);
    }
    World& world() { return *guarded.world; }
    void put(const BlockPos& p, BlockType t) {
        std::lock_guard<std::mutex> lock(guarded.mutex);
        world().putBlock(BlockData(p, t));
    }
    // Starts a write step and waits until it has taken the buffers out; false
    // when it never lets go of the saver mutex.
    bool startWriteStep() {
        writer = std::thread([this] {
            saver->lastWrite = {};
            saver->doWork();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (saver->mutex.try_lock()) {
                const bool taken = saver->savedChunks.empty();
                saver->mutex.unlock();
                if (taken) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void finishWriteStep() {
        log.release();
        writer.join();
    }
    std::vector<GridItemPos> bufferedOrder() {
        std::lock_guard<std::mutex> lock(saver->mutex);
        std::vector<GridItemPos> out;
        for (const auto& chunk : saver->savedChunks) {
            out.push_back(chunk->pos);
        }
        return out;
    }
};
} // namespace

TEST(WorldSaver, ExactFilesOfTheDefaultWorld) {
    SaverFixture f(GridConfig(24, 1, 42, 512), 0);
    BlockData water({-504, 0, -504}, BlockType::Water);
    water.word = Packed::make(BlockType::Water, 255, 255);
    f.world().putBlock(water);
    f.saver->flush();

    EXPECT_EQ(hex(TempDir::readFile(f.worldDir + "/header.dat")),
              "18 00 00 00 01 00 00 00 2A 00 00 00 00 02 00 00 00 00 00 00");
    const std::string grid = TempDir::readFile(f.worldDir + "/grid/0_0_0.dat");
    ASSERT_EQ(grid.size(), 24u * 24u * 20u);
    EXPECT_EQ(hex(grid.substr(0, 20)), "03 FF FF 00 00 00 00 00 08 FE FF FF 00 00 00 00 08 FE FF FF");
    // The next record is the empty cell at z + 1.
    EXPECT_EQ(hex(grid.substr(20, 20)), "00 00 00 00 00 00 00 00 08 FE FF FF 00 00 00 00 09 FE FF FF");
    EXPECT_EQ(grid, expectedGridFile(f.world(), {0, 0, 0}));
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"saving chunk [0, 0, 0]"}));
    // Only the grid file itself, and no temporary file left anywhere.
    EXPECT_EQ(filesBelow(f.worldDir).size(), 2u);
}

TEST(WorldSaver, MarksAreSerialisedOnceAndWrittenInHandOverOrder) {
    SaverFixture f; // grid items of 4 x 4 x 4, 6 x 2 x 6 of them; x and z from -12 to 11
    f.saver->onStart();
    const GridItemPos a(0, 1, 0), b(5, 0, 5), c(1, 0, 1);
    // Two blocks of a, one of b, in one interval: b comes first (lower y).
    f.put({-12, 4, -12}, BlockType::Rock);
    f.put({-11, 5, -12}, BlockType::Soil);
    f.put({8, 0, 8}, BlockType::Rock);
    f.saver->onEngineIdle();
    EXPECT_TRUE(f.saver->changedGridItems.empty());
    f.put({-8, 0, -8}, BlockType::Grass);
    f.saver->onEngineIdle();
    // b changes again after its serialisation: its newest chunk moves to the end.
    f.put({9, 1, 9}, BlockType::Water);
    f.saver->onEngineIdle();
    std::vector<GridItemPos> order;
    for (const auto& chunk : f.saver->savedChunks) {
        order.push_back(chunk->pos);
    }
    EXPECT_EQ(order, (std::vector<GridItemPos>{a, c, b}));

    f.writeStep();
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"saving chunk [0, 1, 0]", "saving chunk [1, 0, 1]",
                                                      "saving chunk [5, 0, 5]"}));
    for (const GridItemPos& p : {a, b, c}) {
        EXPECT_EQ(TempDir::readFile(f.gridFile(p)), expectedGridFile(f.world(), p)) << p;
    }
    EXPECT_EQ(TempDir::readFile(f.worldDir + "/header.dat"), f.saver->header->encode());
    EXPECT_TRUE(f.saver->savedChunks.empty());

    // Within a second of the last write step nothing is written.
    f.put({-12, 4, -12}, BlockType::Soil);
    f.saver->onEngineIdle();
    f.saver->lastWrite = std::chrono::steady_clock::now();
    f.saver->doWork();
    EXPECT_EQ(f.logTexts().size(), 3u);

    // header.dat is written once per saver.
    fs::remove(f.worldDir + "/header.dat");
    f.writeStep();
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
    EXPECT_EQ(f.logTexts().back(), "saving chunk [0, 1, 0]");
    EXPECT_EQ(TempDir::readFile(f.gridFile(a)), expectedGridFile(f.world(), a));
}

TEST(WorldSaver, ItsPaceIsKeptByTheSteadyClock) {
    // The wall clock may be set back by an hour; a pace measured on it would
    // hold every write until it had caught up again.
    EXPECT_TRUE(decltype(WorldSaver::lastWrite)::clock::is_steady);
    SaverFixture f;
    f.saver->onStart();
    f.put({0, 0, 0}, BlockType::Rock);
    f.saver->onEngineIdle();
    f.saver->lastWrite = std::chrono::steady_clock::now() - std::chrono::milliseconds(1100);
    f.saver->doWork();
    EXPECT_TRUE(fs::exists(f.gridFile({3, 0, 3})));
}

TEST(WorldSaver, ALongBacklogIsWrittenOverSeveralStepsInOrder) {
    SaverFixture f;
    f.saver->writeBatchSize = 2;
    f.saver->writeBudget = std::chrono::milliseconds(0);
    f.saver->onStart();
    for (std::int32_t i = 0; i < 5; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock); // grid items (i, 0, 0)
    }
    f.saver->onEngineIdle();
    f.writeStep();
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{"saving chunk [0, 0, 0]", "saving chunk [1, 0, 0]"}));
    EXPECT_EQ(f.saver->savedChunks.size(), 3u);
    EXPECT_FALSE(fs::exists(f.gridFile({2, 0, 0})));
    // A newer chunk of a waiting grid item replaces it at the end.
    f.put({-4, 1, -12}, BlockType::Soil);
    f.saver->onEngineIdle();
    f.writeStep();
    EXPECT_EQ(f.logTexts().size(), 4u);
    EXPECT_EQ(f.logTexts()[2], "saving chunk [3, 0, 0]");
    EXPECT_EQ(f.logTexts()[3], "saving chunk [4, 0, 0]");
    // The owner's flush writes the rest at once.
    f.saver->flush();
    EXPECT_EQ(f.logTexts().back(), "saving chunk [2, 0, 0]");
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, 0})), expectedGridFile(f.world(), {i, 0, 0}));
    }
}

TEST(WorldSaver, ANewWorldsHeaderWaitsUntilAllOfItIsWritten) {
    SaverFixture f;
    f.saver->writeBatchSize = 2;
    f.saver->writeBudget = std::chrono::milliseconds(0);
    for (std::int32_t i = 0; i < 5; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock); // grid items (i, 0, 0), as a generator fills them
    }
    f.saver->holdHeaderUntilMarkedWritten();
    f.saver->onStart();
    f.saver->onEngineIdle();
    const auto loads = [&] {
        testing::internal::CaptureStderr();
        const bool loaded = WorldLoader(f.worldDir, nullptr).loadWorld() != nullptr;
        testing::internal::GetCapturedStderr();
        return loaded;
    };

    // A stop after any of these steps leaves grid files, but no world.
    for (int step = 0; step < 2; ++step) {
        f.writeStep();
        EXPECT_TRUE(fs::exists(f.gridFile({2 * step + 1, 0, 0})));
        EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
        EXPECT_FALSE(loads());
    }
    // Later changes do not hold the header back.
    f.put({8, 0, 8}, BlockType::Soil);
    f.saver->onEngineIdle();
    f.writeStep();
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    EXPECT_TRUE(loads());
}

// The first save's grid files go out on several threads at once: a file
// that fails among them is the one that stays buffered, and it alone holds
// the header back until it is written.
TEST(WorldSaver, AFirstSaveFileThatFailsHoldsTheHeaderBackUntilItIsWritten) {
    SaverFixture f;
    for (std::int32_t i = 0; i < 6; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock); // grid items (i, 0, 0) and (i, 0, 1)
        f.put({-12 + 4 * i, 0, -8}, BlockType::Rock);
    }
    f.saver->holdHeaderUntilMarkedWritten();
    f.saver->onStart();
    f.saver->onEngineIdle();
    const GridItemPos blocked(3, 0, 1);
    fs::create_directory(f.gridFile(blocked)); // the rename onto it fails

    // A first save under way is written without the pause between steps...
    EXPECT_TRUE(f.saver->writerBehind());
    f.writeStep();
    EXPECT_EQ(f.logTexts("1"),
              (std::vector<std::string>{"cannot write " + f.gridFile(blocked) + ", will retry"}));
    // ...but one that fails is retried at the usual pace, not in a busy loop.
    EXPECT_FALSE(f.saver->writerBehind());
    ASSERT_EQ(f.saver->savedChunks.size(), 1u);
    EXPECT_EQ(f.saver->savedChunks.front()->pos, blocked);
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/tmp"));

    fs::remove(f.gridFile(blocked));
    f.writeStep();
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    for (std::int32_t i = 0; i < 6; ++i) {
        for (std::int32_t z = 0; z < 2; ++z) {
            EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, z})), expectedGridFile(f.world(), {i, 0, z}));
        }
    }
}

// A kill after the last grid file of a first save and before its header
// leaves every grid file in place, and still no world: the next start
// generates it again, as only the header tells that the first save is whole.
TEST(WorldSaverDeathTest, AKillBetweenTheLastGridFileAndTheHeaderLeavesNoWorld) {
    SaverFixture f;
    for (std::int32_t i = 0; i < 5; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock);
    }
    f.saver->holdHeaderUntilMarkedWritten();
    f.saver->onStart();
    f.saver->beforeHeader = [] { ::raise(SIGKILL); };
    EXPECT_EXIT(f.saver->flush(), testing::KilledBySignal(SIGKILL), "");

    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, 0})), expectedGridFile(f.world(), {i, 0, 0}));
    }
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(WorldLoader(f.worldDir, nullptr).loadWorld(), nullptr);
    testing::internal::GetCapturedStderr();
}

// Linux reports a failed writeback once: the files a failed sync concerned
// may be gone without a later sync saying so. They are written again, from
// the world, before a sync that succeeds lets the header vouch for them.
TEST(WorldSaver, AFailedSyncBeforeTheHeaderHasItsFilesWrittenAgain) {
    SaverFixture f;
    for (std::int32_t i = 0; i < 5; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock); // grid items (i, 0, 0)
    }
    f.saver->holdHeaderUntilMarkedWritten();
    int syncs = 0;
    f.saver->syncBeforeHeader = [&] {
        if (++syncs > 1) {
            return true;
        }
        // The pages of two files never reached the disk.
        fs::remove(f.gridFile({1, 0, 0}));
        TempDir::writeFile(f.gridFile({3, 0, 0}), "short");
        return false;
    };
    f.saver->onStart();
    f.saver->onEngineIdle();

    f.writeStep();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(f.logTexts("1"), (std::vector<std::string>{"cannot write " + f.worldDir + "/header.dat, will retry"}));
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
    // A step before the files are serialised again still holds the header.
    f.writeStep();
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));

    f.saver->onEngineIdle();
    f.writeStep();
    EXPECT_EQ(syncs, 2);
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, 0})), expectedGridFile(f.world(), {i, 0, 0}));
    }

    // A final save whose sync keeps failing gives up and says what is missing.
    SaverFixture g;
    g.put({-12, 0, -12}, BlockType::Rock);
    g.saver->holdHeaderUntilMarkedWritten();
    g.saver->syncBeforeHeader = [] { return false; };
    const WorldSaver::Unwritten unwritten = g.saver->flush();
    EXPECT_TRUE(unwritten.header);
    EXPECT_EQ(unwritten.gridItems, 1u);
    EXPECT_FALSE(fs::exists(g.worldDir + "/header.dat"));
}

// A save that fails (a full disk: here no temporary file can be made) is
// retried once a second, even with grid items waiting in the backlog.
TEST(WorldSaver, AFailingSaveKeepsItsPaceWhateverWaits) {
    for (const bool firstSave : {true, false}) {
        SCOPED_TRACE(firstSave ? "first save" : "later save");
        SaverFixture f;
        const std::size_t fileBytes = WorldSaver::serializeGridItem(f.world(), {0, 0, 0})->data.size();
        f.saver->bufferLimitBytes = 2 * fileBytes;
        f.saver->onStart();
        if (!firstSave) {
            f.saver->flush(); // the header is out
        }
        for (std::int32_t i = 0; i < 6; ++i) {
            f.put({-12 + 4 * i, 0, -12}, BlockType::Rock);
        }
        if (firstSave) {
            f.saver->holdHeaderUntilMarkedWritten();
        }
        f.saver->onEngineIdle();
        fs::remove_all(f.worldDir + "/tmp");
        TempDir::writeFile(f.worldDir + "/tmp", "");

        f.writeStep();
        const std::size_t lines = f.logTexts("1").size();
        EXPECT_GT(lines, 0u);
        EXPECT_FALSE(f.saver->writerBehind());
        // Within the second, the thread's step writes nothing.
        f.saver->doWork();
        EXPECT_EQ(f.logTexts("1").size(), lines);

        fs::remove(f.worldDir + "/tmp");
        fs::create_directory(f.worldDir + "/tmp");
        EXPECT_EQ(f.saver->flush().gridItems, 0u);
        EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    }
}

// Threads that cannot be started (a thread limit) leave their share of a
// first save to the writers that could start, down to the saver's own thread.
TEST(WorldSaver, WritersThatCannotStartLeaveTheirShareToTheOthers) {
    for (const int startable : {0, 2}) {
        SCOPED_TRACE(startable);
        SaverFixture f;
        f.saver->firstSaveWriters = 4;
        int started = 0;
        f.saver->startWriterThread = [&](std::function<void()> body) {
            if (started == startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::thread(std::move(body));
        };
        for (std::int32_t i = 0; i < 6; ++i) {
            f.put({-12 + 4 * i, 0, -12}, BlockType::Rock);
            f.put({-12 + 4 * i, 0, -8}, BlockType::Soil);
        }
        f.saver->holdHeaderUntilMarkedWritten();
        f.saver->onStart();
        EXPECT_EQ(f.saver->flush().gridItems, 0u);
        EXPECT_EQ(started, startable);
        EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
        for (std::int32_t i = 0; i < 6; ++i) {
            for (std::int32_t z = 0; z < 2; ++z) {
                EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, z})), expectedGridFile(f.world(), {i, 0, z}));
            }
        }
    }
}

// A directory that lost its header holds no world: before a new one is
// generated there, what the old one left is removed. One with a header is
// never touched.
TEST(WorldSaver, RemovingAnUnfinishedWorldSparesAWholeOne) {
    SaverFixture f;
    TempDir::writeFile(f.gridFile({0, 1, 0}), "old grid file");
    TempDir::writeFile(f.saver->objectFilePath(3), "old object");
    TempDir::writeFile(f.worldDir + "/header.dat", "header");
    EXPECT_THROW(f.saver->removeUnfinishedWorld(), std::runtime_error);
    EXPECT_TRUE(fs::exists(f.gridFile({0, 1, 0})));

    fs::remove(f.worldDir + "/header.dat");
    fs::create_symlink("missing", f.worldDir + "/header.dat"); // a header, if a broken one
    EXPECT_THROW(f.saver->removeUnfinishedWorld(), std::runtime_error);
    EXPECT_TRUE(fs::exists(f.saver->objectFilePath(3)));

    fs::remove(f.worldDir + "/header.dat");
    f.saver->removeUnfinishedWorld();
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/objects"));
}

TEST(WorldSaver, ObjectsAreWrittenByIdTheLaterOfTwoWinning) {
    SaverFixture f;
    auto* first = new Player(1);
    auto* second = new Player(1);
    auto* other = new Player(7);
    auto* unmarked = new Player(9);
    first->position = {1, 2, 3};
    second->position = {4, 5, 6};
    other->speed = {0, -1, 0};
    for (Player* p : {first, second, other, unmarked}) {
        f.world().addObject(p);
    }
    f.saver->objectChanged(second);
    f.saver->objectChanged(other);
    f.saver->onEngineIdle();
    f.saver->flush();
    EXPECT_EQ(TempDir::readFile(f.saver->objectFilePath(1)), playerRecord(*second));
    EXPECT_EQ(TempDir::readFile(f.saver->objectFilePath(7)), playerRecord(*other));
    EXPECT_FALSE(fs::exists(f.saver->objectFilePath(9)));
}

TEST(WorldSaver, ClearForgetsMarksAndBuffersAndEmptiesTheGridDirectory) {
    SaverFixture f;
    auto* player = new Player(1);
    f.world().addObject(player);
    f.put({0, 0, 0}, BlockType::Rock);
    f.saver->objectChanged(player);
    f.saver->flush();
    ASSERT_TRUE(fs::exists(f.gridFile({3, 0, 3})));

    f.put({-12, 0, -12}, BlockType::Rock); // serialised, not written
    f.saver->onEngineIdle();
    f.put({8, 0, 8}, BlockType::Rock); // marked only
    {
        std::lock_guard<std::mutex> lock(f.guarded.mutex);
        f.world().clear();
    }
    EXPECT_TRUE(f.saver->changedGridItems.empty());
    EXPECT_TRUE(fs::is_directory(f.worldDir + "/grid"));
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
    f.saver->flush();
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    EXPECT_TRUE(fs::exists(f.saver->objectFilePath(1)));

    // Changes after the clear are saved as usual.
    f.put({-12, 0, -12}, BlockType::Soil);
    f.saver->flush();
    EXPECT_EQ(filesBelow(f.worldDir + "/grid").size(), 1u);
}

TEST(WorldSaver, ChunksSerialisedBeforeAClearAreNotWrittenAfterIt) {
    SaverFixture f;
    // The player is serialised after the grid items, under the world mutex:
    // the clear lands between serialisation and hand-over. Meanwhile the
    // saver mutex must be free, as the idle step never holds both.
    bool saverMutexFree = false;
    auto* player = new HookedPlayer(1, [&f, &saverMutexFree] {
        saverMutexFree = f.saver->mutex.try_lock();
        if (saverMutexFree) {
            f.saver->mutex.unlock();
        }
        f.world().clear();
    });
    f.world().addObject(player);
    f.put({0, 0, 0}, BlockType::Rock);
    f.saver->objectChanged(player);
    f.saver->onEngineIdle();
    EXPECT_TRUE(saverMutexFree);
    EXPECT_TRUE(f.saver->savedChunks.empty());
    player->hook = nullptr;
    f.saver->flush();
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
    EXPECT_TRUE(fs::exists(f.saver->objectFilePath(1)));
}

TEST(WorldSaver, FilesThatCannotBeWrittenStayBufferedAndAreRetried) {
    SaverFixture f;
    auto* player = new Player(1);
    f.world().addObject(player);
    f.saver->onStart();
    // Ten grid items of the bottom layer and the player.
    for (std::int32_t i = 0; i < 10; ++i) {
        f.put({-12 + 4 * (i % 6), 0, -12 + 4 * (i / 6)}, BlockType::Rock);
    }
    f.saver->objectChanged(player);
    f.saver->onEngineIdle();

    // Nowhere to put the temporary files: every file fails.
    fs::remove_all(f.worldDir + "/tmp");
    f.writeStep();
    const std::vector<std::string> failures = f.logTexts("1");
    ASSERT_EQ(failures.size(), 9u);
    EXPECT_EQ(failures[0], "cannot write " + f.worldDir + "/header.dat, will retry");
    EXPECT_EQ(failures[1], "cannot write " + f.gridFile({0, 0, 0}) + ", will retry");
    EXPECT_EQ(failures[8], "4 more files could not be written, will retry");
    EXPECT_EQ(f.saver->savedChunks.size(), 10u);
    EXPECT_EQ(f.saver->savedObjects.size(), 1u);
    EXPECT_FALSE(f.saver->headerWritten);

    fs::create_directory(f.worldDir + "/tmp");
    f.writeStep();
    EXPECT_EQ(f.logTexts("1").size(), 9u);
    EXPECT_TRUE(f.saver->savedChunks.empty());
    EXPECT_TRUE(f.saver->savedObjects.empty());
    EXPECT_EQ(filesBelow(f.worldDir + "/grid").size(), 10u);
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    EXPECT_TRUE(fs::exists(f.saver->objectFilePath(1)));
}

// A grid item whose file failed and that changed again while the buffers
// were full is one unwritten grid item, not two.
TEST(WorldSaver, AFailedFlushCountsEachGridItemAndObjectOnce) {
    SaverFixture f;
    auto* player = new Player(1);
    f.world().addObject(player);
    f.saver->bufferLimitBytes = WorldSaver::serializeGridItem(f.world(), {0, 0, 0})->data.size();
    f.saver->onStart();
    f.put({-12, 0, -12}, BlockType::Rock);
    f.saver->objectChanged(player);
    f.saver->onEngineIdle();
    ASSERT_EQ(f.saver->savedChunks.size(), 1u);

    fs::remove_all(f.worldDir + "/tmp");
    f.put({-12, 0, -12}, BlockType::Soil);
    f.saver->objectChanged(player);
    const WorldSaver::Unwritten unwritten = f.saver->flush();
    EXPECT_EQ(unwritten.gridItems, 1u);
    EXPECT_EQ(unwritten.objects, 1u);
    EXPECT_TRUE(unwritten.header);
}

TEST(WorldSaver, TemporaryFilesNeverReachTheLoader) {
    TempDir dir;
    const std::string worldDir = (dir / "world").string();
    const GridConfig config(4, 4, 2, 2);
    {
        GuardedWorld guarded;
        guarded.world = std::make_unique<World>(config, 0);
        WorldSaver saver(nullptr, worldDir, &guarded);
        guarded.world->setListener(&saver);
        guarded.world->putBlock(BlockData({0, 0, 0}, BlockType::Soil));
        saver.flush();
    }
    // What a write cut short by a crash leaves behind: a whole grid file's
    // worth of records in the temporary directory.
    std::string stray(BlockRecord::size, '\0');
    BlockRecord::encode(stray.data(), Packed::make(BlockType::Rock), 1, 1, 1);
    TempDir::writeFile(worldDir + "/tmp/.0_0_0.dat.tmp-abc123", stray);

    testing::internal::CaptureStderr();
    auto loaded = WorldLoader(worldDir, nullptr).loadWorld();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getBlock({0, 0, 0}).type(), BlockType::Soil);
    EXPECT_EQ(loaded->getBlock({1, 1, 1}).type(), BlockType::Empty);

    // A new saver sweeps the leftovers away.
    GuardedWorld guarded;
    WorldSaver saver(nullptr, worldDir, &guarded);
    EXPECT_TRUE(fs::is_empty(worldDir + "/tmp"));
    EXPECT_TRUE(fs::exists(worldDir + "/grid/1_0_1.dat"));
}

TEST(WorldSaver, GeneratedWorldRoundTripsAndIsReproducible) {
    // 64 x 64 columns, 64 rows from -64 up, grid items of 8 x 8 x 16.
    const GridConfig config(8, 16, 8, 4);
    auto generate = [&](const std::string& worldDir) {
        GuardedWorld guarded;
        guarded.world = std::make_unique<World>(config, -64);
        WorldSaver saver(nullptr, worldDir, &guarded);
        guarded.world->setListener(&saver);
        auto generators = TerrainGeneratorCatalog::create();
        generators->get("simplexNoise").run(guarded.world.get(), &WorldCatalog::instance(), 8, 4, 8);
        saver.flush();
        guarded.world->setListener(nullptr);
        return std::move(guarded.world);
    };
    TempDir dir;
    testing::internal::CaptureStderr();
    const auto original = generate((dir / "a").string());
    generate((dir / "b").string());
    auto loaded = WorldLoader((dir / "a").string(), nullptr).loadWorld();
    testing::internal::GetCapturedStderr();

    const auto filesA = filesBelow(dir / "a");
    EXPECT_GT(filesA.size(), 10u);
    EXPECT_EQ(filesA, filesBelow(dir / "b"));

    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getGridConfig(), config);
    EXPECT_EQ(loaded->getYOffset(), -64);
    EXPECT_EQ(loaded->getGrid().itemCount(), original->getGrid().itemCount());
    const BlockPos lo = original->getMinLimits(), hi = original->getMaxLimits();
    for (std::int32_t y = lo.y; y < hi.y; ++y) {
        for (std::int32_t x = lo.x; x < hi.x; ++x) {
            for (std::int32_t z = lo.z; z < hi.z; ++z) {
                ASSERT_EQ(loaded->getBlock({x, y, z}), original->getBlock({x, y, z}));
            }
        }
    }
}

TEST(WorldSaver, ThreadsRunAndAFinalFlushLosesNothing) {
    SaverFixture f;
    auto* player = new Player(1);
    player->position = {0.5f, 20.0f, 0.5f}; // falls onto the floor
    f.world().addObject(player);
    f.put({0, 0, 0}, BlockType::Rock);

    WorldEngine engine(nullptr, &f.guarded, nullptr);
    engine.listener = f.saver.get();
    engine.start();
    f.saver->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(f.worldDir + "/header.dat") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Edits from this thread while both threads run.
    for (std::int32_t i = 0; i < 200; ++i) {
        f.put({-12 + i % 24, 1 + i / 24, 4}, (i % 2) ? BlockType::Soil : BlockType::Rock);
        if (i % 20 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    f.put({5, 7, 5}, BlockType::Grass); // the last edit before the stop
    f.saver->stopRequested = true;
    engine.stopRequested = true;
    f.saver->join();
    engine.join();
    f.saver->flush();

    ASSERT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    testing::internal::CaptureStderr();
    auto loaded = WorldLoader(f.worldDir, nullptr).loadWorld();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(loaded, nullptr);
    std::lock_guard<std::mutex> lock(f.guarded.mutex);
    const BlockPos lo = f.world().getMinLimits(), hi = f.world().getMaxLimits();
    for (std::int32_t y = lo.y; y < hi.y; ++y) {
        for (std::int32_t x = lo.x; x < hi.x; ++x) {
            for (std::int32_t z = lo.z; z < hi.z; ++z) {
                ASSERT_EQ(loaded->getBlock({x, y, z}), f.world().getBlock({x, y, z}));
            }
        }
    }
    EXPECT_EQ(loaded->getPlayer()->position, player->position);
}

TEST(WorldSaver, ChangesDuringAWriteStepWaitOnlyForItsHandOver) {
    StalledSaverFixture f;
    const GridItemPos a(0, 0, 0), b(1, 0, 0), c(2, 0, 0);
    f.put({-12, 0, -12}, BlockType::Rock);
    f.put({-8, 0, -12}, BlockType::Rock);
    f.saver->onEngineIdle();
    // Every file of this step fails, so all it took goes back.
    fs::remove_all(f.worldDir + "/tmp");
    ASSERT_TRUE(f.startWriteStep());

    // The step is stopped before its first file: marks and hand-overs go on.
    f.put({-8, 1, -12}, BlockType::Soil);
    f.put({-4, 0, -12}, BlockType::Soil);
    f.saver->onEngineIdle();
    EXPECT_EQ(f.bufferedOrder(), (std::vector<GridItemPos>{b, c}));

    f.finishWriteStep();
    // What failed comes first again, in its order; the older chunk of b
    // gives way to the one handed over during the step.
    EXPECT_EQ(f.bufferedOrder(), (std::vector<GridItemPos>{a, b, c}));
    fs::create_directory(f.worldDir + "/tmp");
    f.saver->flush();
    for (const GridItemPos& p : {a, b, c}) {
        EXPECT_EQ(TempDir::readFile(f.saver->gridFilePath(p)), expectedGridFile(f.world(), p)) << p;
    }
}

TEST(WorldSaver, AClearWaitsForTheWriteStepItsFilesWouldOutlive) {
    StalledSaverFixture f;
    f.put({-12, 0, -12}, BlockType::Rock);
    f.put({-8, 0, -12}, BlockType::Rock);
    f.saver->onEngineIdle();
    ASSERT_TRUE(f.startWriteStep());

    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        std::lock_guard<std::mutex> lock(f.guarded.mutex);
        f.world().clear();
        cleared = true;
    });
    // Give a clear that did not wait the time to finish before the files land.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!cleared && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.finishWriteStep();
    clearer.join();
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
    f.saver->flush();
    EXPECT_TRUE(fs::is_empty(f.worldDir + "/grid"));
}

// A world written for the first time is serialised only as fast as it is
// written: the buffers stay near the limit, the marks left over wait, and
// the header still comes last.
TEST(WorldSaver, TheFirstSaveHoldsFewBuffersAtOnce) {
    SaverFixture f;
    const std::size_t fileBytes = WorldSaver::serializeGridItem(f.world(), {0, 0, 0})->data.size();
    f.saver->bufferLimitBytes = 2 * fileBytes;
    f.saver->writeBatchSize = 1;
    f.saver->writeBudget = std::chrono::milliseconds(0);
    f.saver->onStart();
    for (std::int32_t i = 0; i < 6; ++i) {
        f.put({-12 + 4 * i, 0, -12}, BlockType::Rock); // grid items (i, 0, 0)
    }
    f.saver->holdHeaderUntilMarkedWritten();
    f.saver->onEngineIdle();
    EXPECT_EQ(f.saver->bufferedBytes, 2 * fileBytes);
    EXPECT_EQ(f.saver->savedChunks.size(), 2u);
    // Full: another idle step serialises nothing until the writer catches up.
    f.saver->onEngineIdle();
    EXPECT_EQ(f.saver->savedChunks.size(), 2u);
    f.writeStep();
    EXPECT_EQ(f.saver->bufferedBytes, fileBytes);
    EXPECT_FALSE(fs::exists(f.worldDir + "/header.dat"));
    f.saver->onEngineIdle();
    EXPECT_EQ(f.saver->savedChunks.size(), 2u);

    const WorldSaver::Unwritten unwritten = f.saver->flush();
    EXPECT_EQ(unwritten.gridItems, 0u);
    EXPECT_FALSE(unwritten.header);
    EXPECT_EQ(f.saver->bufferedBytes, 0u);
    EXPECT_TRUE(fs::exists(f.worldDir + "/header.dat"));
    std::vector<std::string> expectedLog;
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(TempDir::readFile(f.gridFile({i, 0, 0})), expectedGridFile(f.world(), {i, 0, 0}));
        expectedLog.push_back("saving chunk [" + std::to_string(i) + ", 0, 0]");
    }
    EXPECT_EQ(f.logTexts(), expectedLog);
}
