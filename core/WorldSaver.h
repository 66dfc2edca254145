#pragma once

#include "core/GridItemPos.h"
#include "core/WorldEngineListener.h"
#include "core/WorldFiles.h"
#include "core/WorldListener.h"

#include "util/Logger.h"
#include "util/SimpleThreadObject.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Vennick {
struct AtomicFileWrite;
class WorkerPool;
}

namespace Mossgrid {

class DynamicObject;
class World;
struct GuardedWorld;

// Keeps the world-data directory up to date while a world runs, without
// ever holding the world while a file is written:
//   marking     - the world and the engine report changed grid items and
//                 objects; only their positions and ids are remembered;
//   serialising - in the engine's idle step the marked ones become bytes in
//                 memory, under the world mutex;
//   writing     - the saver's own thread takes the buffers out under the
//                 saver mutex about once a second and writes them holding
//                 only `writeMutex`, then puts back what it could not write.
// So a change of the world waits for a hand-over at most, never for the disk.
// Lock order: the world mutex, then `writeMutex`, then `mutex`; the idle step
// never holds the world mutex with either.
// Files replace their predecessors atomically through the "tmp" directory; a
// file that cannot be written stays buffered and is tried again.
//
// Owner's order: construct, attach to the world and the engine, install the
// world, start the engine, then the saver; stop and join the saver, then the
// engine; call `flush` so that nothing reported is lost; destroy.
class WorldSaver : public WorldStoreBase,
                   public Vennick::SimpleThreadObject,
                   public WorldListener,
                   public WorldEngineListener {
public:
    struct SavedChunk {
        GridItemPos pos;
        std::string data; // the complete grid file
    };
    struct SavedObject {
        std::uint32_t id = 0;
        std::string data; // the complete object file
    };
    // What a flush could not write.
    struct Unwritten {
        std::size_t gridItems = 0;
        std::size_t objects = 0;
        bool header = false;
    };

    // Creates the world-data directory with "grid" and "objects" (a failure
    // throws std::filesystem::filesystem_error) and empties "tmp". Does not
    // start the thread. The logger and the guarded world are not owned.
    WorldSaver(Vennick::Logger* logger, std::string worldDir, GuardedWorld* world);

    // Header snapshot of the installed world, under the world mutex.
    void onStart() override;
    // The write step, at most once a second.
    void doWork() override;
    // From the engine's tick (world mutex held): marks the object's id.
    void objectChanged(DynamicObject* object) override;
    // From the world (world mutex held): marks the grid item.
    void gridItemChanged(const GridItemPos& pos) override;
    // From the world's clear (world mutex held): forgets every grid item
    // marked or buffered and empties the grid directory. Waits for a write
    // step in progress, so that none of its grid files lands after the clear.
    void worldCleared() override;
    // From the engine's idle step (no lock held): serialises what is marked,
    // while the buffers not yet written stay under `bufferLimitBytes`; the
    // rest waits, marked, for a later idle step.
    void onEngineIdle() override;
    // Sleeps a second between write steps, but hardly at all while
    // serialised grid items wait for the disk or a first save goes on.
    void idle() override;
    // Stops and joins the thread if the owner has not; writes nothing.
    ~WorldSaver() override;

    // The last serialise and write step, for the owner after the engine and
    // saver threads are joined: everything marked or buffered goes to disk now.
    // Returns what could not be written (it stays buffered). Takes the world
    // mutex itself, so the caller must not hold it.
    Unwritten flush();

    // For a world just generated, before the threads start: header.dat is
    // written only once every grid item marked so far has been written. A
    // directory without a header holds no world, so a first save cut short
    // makes the next start generate the world again rather than load a part.
    // Until the header is written, grid files are therefore written by
    // several threads and without syncs; one sync of the file system comes
    // before the header instead. When that sync fails, every grid file
    // written since the last good one is written again from the world, and
    // the header waits for the next good sync.
    void holdHeaderUntilMarkedWritten();

    // For a directory without header.dat, before a new world is generated
    // into it: removes what an unfinished world left in "grid" and
    // "objects", so that the new header vouches for the new world's files
    // alone. Throws std::runtime_error, touching nothing, when a header is
    // there; the file-system error when a removal fails.
    void removeUnfinishedWorld();

    // The grid file of one grid item, in memory: every cell (empty ones
    // too) as a block record, in the grid item's storage order.
    static std::unique_ptr<SavedChunk> serializeGridItem(const World& world, const GridItemPos& pos);

    // The three parts of the write step; the caller holds `writeMutex` and
    // has taken the buffers into `writingChunks` and `writingObjects`.
    void writeHeader();
    void writeSavedChunks();
    void writeObjects();

    std::mutex mutex;
    // Held by a write step for the whole of its file output.
    std::mutex writeMutex;
    Vennick::LoggerContext logContext;
    GuardedWorld* guardedWorld;
    // Grid items reported changed and not yet serialised. Hashed, because it
    // is hit for every block written; serialised in ascending order (y, x, z).
    std::unordered_set<GridItemPos> changedGridItems;
    // Steady: a wall clock set back would hold every write until it caught up.
    std::chrono::steady_clock::time_point lastWrite{};
    std::unique_ptr<WorldHeader> header;
    bool headerWritten = false;
    // Oldest first, at most one per grid item.
    std::list<std::unique_ptr<SavedChunk>> savedChunks;
    std::set<std::uint32_t> changedObjects;
    std::map<std::uint32_t, SavedObject> savedObjects;
    // The buffers a write step has taken out, under `writeMutex`: written ones
    // leave them, the rest go back before what was handed over meanwhile.
    std::list<std::unique_ptr<SavedChunk>> writingChunks;
    std::map<std::uint32_t, SavedObject> writingObjects;

    // Longest time the idle step holds the world mutex at once; a long
    // serialisation is split and resumed.
    static constexpr std::chrono::milliseconds serializeBudget{50};
    // Failures logged one by one in a write step; the rest are summed up.
    static constexpr int failureLinesPerStep = 8;
    // A write step starts no new batch of grid files after this long, so that
    // a stop or a clear of the world never waits long for it; what is left is
    // written by the next step. `flush` writes everything.
    std::chrono::milliseconds writeBudget{250};
    // Grid files replaced together with one sync of the file system (with
    // none while a first save holds the header).
    std::size_t writeBatchSize = 256;
    // Threads writing a batch of a first save, the saver's own included:
    // one per processor, up to 8. They are started once per first save.
    std::size_t firstSaveWriters;
    // Starts a writer thread of the first save; a thread that cannot be
    // started leaves its share to the others. Tests make it fail.
    std::function<std::thread(std::function<void()>)> startWriterThread;
    // The sync that lets the header vouch for a first save's grid files:
    // true when all written since the last call is on disk. Made by
    // holdHeaderUntilMarkedWritten unless a test has set it.
    std::function<bool()> syncBeforeHeader;
    // Runs right before header.dat is written, after the sync that lets it
    // vouch for a first save; for tests that stop the program there.
    std::function<void()> beforeHeader;
    // Serialised grid files held in memory at most (about: a batch that
    // starts below it may end above by one grid file). A world generated
    // at once is serialised as fast as it is written, not all in advance.
    std::size_t bufferLimitBytes = std::size_t{64} << 20;
    // Bytes of the grid files serialised and neither written nor dropped.
    std::atomic<std::size_t> bufferedBytes{0};

    // Grid items wait to be serialised because the buffers are full, or a
    // first save is under way and its last step wrote everything: the
    // saver's thread then goes on without its pause between steps. Never
    // after a step that failed: a full disk is retried at the usual pace.
    bool writerBehind();

private:
    void takeHeaderSnapshot(const World& world);
    // bounded: keep to writeBudget (the thread's steps); unbounded for flush.
    void writeStep(bool bounded);
    // Atomic replacement of one file; logs a failure.
    bool writeFile(const std::string& path, const std::string& content);
    // One batch of grid files, replaced with a sync, or spread over
    // `firstSaveWriters` threads without one while a first save holds the
    // header; returns true in that case.
    bool writeBatch(std::vector<Vennick::AtomicFileWrite>& writes);
    void reportFailure(const std::string& path);
    void handOver(std::list<std::unique_ptr<SavedChunk>>& chunks,
                  std::map<std::uint32_t, SavedObject>& objects, std::uint64_t clearsSeen, bool& cleared);
    // Under `mutex`: what the write step did not write is buffered again,
    // unless a newer buffer of its grid item or object arrived meanwhile.
    void putBackUnwritten();

    std::map<GridItemPos, std::list<std::unique_ptr<SavedChunk>>::iterator> savedChunkIndex;
    // Marked grid items that an idle step left for later because of the
    // buffer limit, ascending; under `mutex`.
    std::vector<GridItemPos> backlog;
    // Grid items that must be written before header.dat; under `writeMutex`.
    std::set<GridItemPos> headerWaitsFor;
    // The header is held for a first save (see holdHeaderUntilMarkedWritten);
    // under `writeMutex`.
    bool firstSave = false;
    // Grid items whose files were written without a sync since the last
    // good one; under `writeMutex`.
    std::set<GridItemPos> unsyncedGridItems;
    // The first save's writer threads, until its header is written; under `writeMutex`.
    std::unique_ptr<Vennick::WorkerPool> writerPool;
    // Counts clears, so that chunks serialised before one are not written after it.
    std::uint64_t clearCount = 0;
    int failuresThisStep = 0;
    // The sync before the header failed in this write step; under `writeMutex`.
    bool headerSyncFailed = false;
    bool boundedStep = true;
    // A first save is under way and its last step wrote all it had: the
    // writer goes on without its pause. Set under `writeMutex`, read by the
    // saver thread without it.
    std::atomic<bool> firstSaveFlowing{false};
    // The last write step failed somewhere; set by the saver thread's steps.
    std::atomic<bool> lastStepFailed{false};
};

} // namespace Mossgrid
