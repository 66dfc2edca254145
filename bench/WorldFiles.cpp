// Generates the server's default world with the world saver attached, then
// runs its first save as the server does (the engine's idle step serialises,
// the saver's thread writes) and loads the directory back. Runs in a temporary directory that is removed at the end.

#include "core/BlockData.h"
#include "core/GuardedWorld.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/World.h"
#include "core/WorldCatalog.h"
#include "core/WorldLoader.h"
#include "core/WorldSaver.h"

#include "util/Logger.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace Mossgrid;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds elapsed on the steady clock, so a wall-clock adjustment during the run cannot distort a
// measurement.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// This is the peak resident size so far. Linux reports ru_maxrss in kilobytes, so dividing by 1024
// gives MiB, and the zeroed struct yields 0 if getrusage fails.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Measures how long a thread that wants the world mutex has to wait: the
// longest wait is the longest time somebody else held it.
class MutexProbe {
public:
    // m_thread is the last member, so the thread starts only after the mutex reference, the stop
    // flag and the maximum are initialised.
    explicit MutexProbe(std::mutex& m) : m_mutex(m), m_thread([this] { run(); }) {}
    // The destructor joins the thread before the members it reads are destroyed. The joinable
    // check makes a second stop() harmless after main's explicit one.
    ~MutexProbe() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void reset() { m_maxWait = 0.0; }
    double maxWait() const { return m_maxWait; }

private:
    // Taking the mutex and releasing it at once measures how long another thread still held it.
    // The 500 µs sleep keeps the probe from contending for the lock constantly.
    void run() {
        while (!m_stop) {
            const auto t = Clock::now();
            { std::lock_guard<std::mutex> lock(m_mutex); }
            const double wait = secondsSince(t);
            double seen = m_maxWait.load();
            // The maximum only ever rises: a failed compare_exchange_weak reloads seen, and the
            // loop ends once the store succeeds or seen is already larger. With seen at 2 ms, a 5
            // ms wait stores 5 ms; a 1 ms wait stores nothing.
            while (wait > seen && !m_maxWait.compare_exchange_weak(seen, wait)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    std::mutex& m_mutex;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_maxWait{0.0};
    std::thread m_thread;
};

// The 52-column label and the 22-column value, each with its padding spaces, match the 54 and 24
// dashes of the separator row.
void row(const std::string& what, const std::string& value) {
    std::printf("| %-52s | %22s |\n", what.c_str(), value.c_str());
}

// For example, fixed(1.23456, "s") gives "1.235 s".
std::string fixed(double v, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f %s", v, unit);
    return buf;
}

} // namespace

int main() {
    // mkdtemp creates the directory and overwrites the trailing XXXXXX in place, so pattern then
    // holds the actual name.
    std::string pattern = (fs::temp_directory_path() / "mossgrid-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "cannot create a temporary directory\n";
        return 1;
    }
    const fs::path root = pattern;
    const std::string worldDir = (root / "world-data").string();
    int status = 0;
    // The catch and the cleanup below run on every path, so the temporary directory is removed
    // even after an exception.
    try {
        Vennick::Logger logger((root / "bench.log").string(), 3);
        const GridConfig config(24, 1, 42, 512);
        GuardedWorld guarded;
        guarded.world = std::make_unique<World>(config, 0);
        auto saver = std::make_unique<WorldSaver>(&logger, worldDir, &guarded);
        // The listener is attached before generation, so the saver sees every change from the
        // first block; the marked count is read from the saver afterwards.
        guarded.world->setListener(saver.get());

        auto generators = TerrainGeneratorCatalog::create();
        auto t = Clock::now();
        {
            std::lock_guard<std::mutex> lock(guarded.mutex);
            generators->get("simplexNoise")
                .run(guarded.world.get(), &WorldCatalog::instance(), config.gridWidth, config.gridHeight,
                     config.gridWidth);
        }
        const double generation = secondsSince(t);
        const std::size_t items = guarded.world->getGrid().itemCount();
        const std::size_t marked = saver->changedGridItems.size();
        const double afterGeneration = peakMegabytes();

        // The first save as the server runs it: the engine's idle step
        // serialises (every 10 ms), the saver's thread writes, while another
        // thread edits the world every few milliseconds (an edit holds the
        // world mutex while it waits for a serialisation).
        MutexProbe probe(guarded.mutex);
        saver->onStart();
        // The write loop below ends as soon as the header file exists, so its timing depends on
        // when the saver writes that header.
        saver->holdHeaderUntilMarkedWritten();
        std::atomic<bool> saving{true};
        // This is atomic because the engine thread writes it while main reads it; only that thread
        // writes, so the separate max and store lose no update.
        std::atomic<std::size_t> mostBuffered{0};
        std::thread engine([&] {
            while (saving) {
                saver->onEngineIdle();
                mostBuffered = std::max<std::size_t>(mostBuffered, saver->bufferedBytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // A plain double is enough: only the editor writes it, and the join orders that write
        // before main reads it.
        double longestEdit = 0.0;
        std::thread editor([&] {
            std::int32_t i = 0;
            while (saving) {
                const auto e = Clock::now();
                {
                    std::lock_guard<std::mutex> lock(guarded.mutex);
                    // x cycles through -500..499 (i = 1234 gives 234 - 500 = -266), so the edits
                    // keep revisiting a thousand positions at height 400.
                    guarded.world->putBlock(BlockData({i % 1000 - 500, 400, 0}, BlockType::Rock));
                }
                longestEdit = std::max(longestEdit, secondsSince(e));
                ++i;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        auto t0 = Clock::now();
        int steps = 0;
        double longestStep = 0.0;
        const std::string headerPath = saver->headerFilePath();
        // The step cap ends the loop even if the header never appears.
        while (!fs::exists(headerPath) && steps < 1000000) {
            const auto s = Clock::now();
            saver->doWork();
            longestStep = std::max(longestStep, secondsSince(s));
            ++steps;
            saver->idle();
        }
        const double write = secondsSince(t0);
        // Clearing saving ends both worker loops. They are joined, and the probe stopped, before
        // any of their results are read.
        saving = false;
        engine.join();
        editor.join();
        probe.stop();
        const double worldHold = probe.maxWait();
        const double afterSave = peakMegabytes();
        // The flush runs after the timings, so what the saver still holds is written before the
        // files are counted and the directory is loaded.
        saver->flush();
        // The edits made grid items of their own.
        const std::size_t itemsSaved = guarded.world->getGrid().itemCount();

        std::size_t files = 0;
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(worldDir)) {
            if (e.is_regular_file()) {
                ++files;
                bytes += e.file_size();
            }
        }
        // The listener is cleared before the saver is destroyed, so the world never points at a
        // freed saver.
        guarded.world->setListener(nullptr);
        saver.reset();
        guarded.world.reset();

        t = Clock::now();
        auto loaded = WorldLoader(worldDir, &WorldCatalog::instance()).loadWorld();
        const double load = secondsSince(t);
        // A null result counts as zero items, which the final check reports as a mismatch.
        const std::size_t loadedItems = loaded ? loaded->getGrid().itemCount() : 0;
        loaded.reset();

        std::printf("\nWorld files: simplexNoise, grid items 24 x 1, 42 x 42 items, 512 rows\n\n");
        row("measure", "value");
        std::printf("|%s|%s|\n", std::string(54, '-').c_str(), std::string(24, '-').c_str());
        row("generation", fixed(generation, "s"));
        row("grid items generated / marked", std::to_string(items) + " / " + std::to_string(marked));
        row("first save, serialise and write (until header.dat)", fixed(write, "s"));
        row("longest world-mutex hold seen during it", fixed(worldHold * 1000.0, "ms"));
        row("most serialised bytes buffered", fixed(static_cast<double>(mostBuffered) / 1048576.0, "MiB"));
        row("write steps / longest write step",
            std::to_string(steps) + " / " + fixed(longestStep * 1000.0, "ms"));
        row("longest block edit (world mutex) during the save", fixed(longestEdit * 1000.0, "ms"));
        row("files written", std::to_string(files));
        row("bytes written", fixed(static_cast<double>(bytes) / 1048576.0, "MiB"));
        row("peak memory after generation", fixed(afterGeneration, "MiB"));
        row("peak memory after the first save", fixed(afterSave, "MiB"));
        row("load directory back", fixed(load, "s"));
        row("grid items saved / loaded", std::to_string(itemsSaved) + " / " + std::to_string(loadedItems));
        row("peak memory overall", fixed(peakMegabytes(), "MiB"));
        // A mismatch still prints the whole table, then sets the failure status.
        if (loadedItems != itemsSaved) {
            std::printf("loaded %zu grid items, saved %zu\n", loadedItems, itemsSaved);
            status = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "Exception: " << e.what() << "\n";
        status = 1;
    }
    // The error_code overload keeps a failed cleanup from throwing, and the status stays
    // unchanged.
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
