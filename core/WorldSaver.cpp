#include "core/WorldSaver.h"

#include "core/GuardedWorld.h"
#include "core/World.h"
#include "core/WorldObject.h"

#include "util/AtomicFile.h"
#include "util/FileSystemSync.h"
#include "util/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Mossgrid {

namespace fs = std::filesystem;

WorldSaver::WorldSaver(Vennick::Logger* logger, std::string worldDir_, GuardedWorld* world)
    : WorldStoreBase(std::move(worldDir_)), logContext{logger, "WorldStore"}, guardedWorld(world),
      firstSaveWriters(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8)) {
    fs::create_directory(worldDir);
    fs::create_directory(gridDirPath());
    fs::create_directory(objectsDirPath());
    // Leftovers of a write cut short by a crash.
    fs::remove_all(tempDirPath());
    fs::create_directory(tempDirPath());
}

WorldSaver::~WorldSaver() {
    stopRequested = true;
    join();
}

void WorldSaver::takeHeaderSnapshot(const World& world) {
    header = std::make_unique<WorldHeader>();
    header->gridConfig = world.getGridConfig();
    header->yOffset = world.getYOffset();
}

void WorldSaver::onStart() {
    std::lock_guard<std::mutex> worldLock(guardedWorld->mutex);
    if (guardedWorld->world) {
        takeHeaderSnapshot(*guardedWorld->world);
    }
}

void WorldSaver::gridItemChanged(const GridItemPos& pos) {
    std::lock_guard<std::mutex> lock(mutex);
    changedGridItems.insert(pos);
}

void WorldSaver::objectChanged(DynamicObject* object) {
    if (object == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    changedObjects.insert(object->id);
}

void WorldSaver::worldCleared() {
    // A write step's grid files must not be renamed into the emptied
    // directory, so a clear waits for the step to end. No write step takes the
    // world mutex, and clears are rare (the client's console).
    std::lock_guard<std::mutex> writeLock(writeMutex);
    std::lock_guard<std::mutex> lock(mutex);
    changedGridItems.clear();
    headerWaitsFor.clear();
    unsyncedGridItems.clear();
    savedChunks.clear();
    savedChunkIndex.clear();
    backlog.clear();
    // No write step runs (writeMutex is held), so nothing else is buffered.
    bufferedBytes = 0;
    ++clearCount;
    fs::remove_all(gridDirPath());
    fs::create_directory(gridDirPath());
}

std::unique_ptr<WorldSaver::SavedChunk> WorldSaver::serializeGridItem(const World& world,
                                                                      const GridItemPos& pos) {
    const GridConfig& c = world.getGridConfig();
    const std::int64_t S = c.itemSize;
    const std::int64_t H = c.itemHeight;
    const std::int64_t half = c.halfWidth();
    const std::int64_t yOffset = world.getYOffset();
    const GridItem* item = world.getGridItem(pos);

    auto chunk = std::make_unique<SavedChunk>();
    chunk->pos = pos;
    chunk->data.resize(static_cast<std::size_t>(S * S * H) * BlockRecord::size);
    char* out = chunk->data.data();
    std::size_t index = 0;
    for (std::int64_t ly = 0; ly < H; ++ly) {
        const auto y = static_cast<std::int32_t>(pos.y * H + ly + yOffset);
        for (std::int64_t lx = 0; lx < S; ++lx) {
            const auto x = static_cast<std::int32_t>(pos.x * S + lx - half);
            for (std::int64_t lz = 0; lz < S; ++lz, ++index) {
                const auto z = static_cast<std::int32_t>(pos.z * S + lz - half);
                const PackedBlock word = item ? item->blocks[index] : PackedBlock{0};
                BlockRecord::encode(out, word, x, y, z);
                out += BlockRecord::size;
            }
        }
    }
    return chunk;
}

void WorldSaver::handOver(std::list<std::unique_ptr<SavedChunk>>& chunks,
                          std::map<std::uint32_t, SavedObject>& objects, std::uint64_t clearsSeen,
                          bool& cleared) {
    std::lock_guard<std::mutex> lock(mutex);
    if (clearCount != clearsSeen) {
        // Serialised before a clear: the grid they came from is gone.
        cleared = true;
        chunks.clear();
    }
    while (!chunks.empty()) {
        const GridItemPos pos = chunks.front()->pos;
        bufferedBytes += chunks.front()->data.size();
        if (auto it = savedChunkIndex.find(pos); it != savedChunkIndex.end()) {
            bufferedBytes -= (*it->second)->data.size();
            savedChunks.erase(it->second);
        }
        savedChunks.splice(savedChunks.end(), chunks, chunks.begin());
        savedChunkIndex[pos] = std::prev(savedChunks.end());
    }
    for (auto& [id, object] : objects) {
        savedObjects[id] = std::move(object);
    }
    objects.clear();
}

void WorldSaver::onEngineIdle() {
    std::unordered_set<GridItemPos> marked;
    std::set<std::uint32_t> ids;
    std::vector<GridItemPos> items;
    std::uint64_t clearsSeen = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!backlog.empty() && bufferedBytes >= bufferLimitBytes && changedObjects.empty()) {
            return; // the writer has not caught up yet
        }
        marked.swap(changedGridItems);
        ids.swap(changedObjects);
        items.swap(backlog);
        clearsSeen = clearCount;
    }
    if (marked.empty() && ids.empty() && items.empty()) {
        return;
    }
    // The new marks join the ones left over, ascending.
    const std::size_t left = items.size();
    items.insert(items.end(), marked.begin(), marked.end());
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(left), items.end());
    std::inplace_merge(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(left), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());

    auto next = items.begin();
    bool first = true;
    bool cleared = false;
    while (!cleared && (first || next != items.end())) {
        std::list<std::unique_ptr<SavedChunk>> chunks;
        std::map<std::uint32_t, SavedObject> objects;
        {
            std::lock_guard<std::mutex> worldLock(guardedWorld->mutex);
            World* world = guardedWorld->world.get();
            if (world == nullptr) {
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            std::size_t done = 0;
            std::size_t batchBytes = 0;
            for (; next != items.end(); ++next) {
                if (++done % 8 == 0 && std::chrono::steady_clock::now() - start > serializeBudget) {
                    break;
                }
                const std::size_t held = bufferedBytes + batchBytes;
                if (held > 0 && held >= bufferLimitBytes) {
                    break;
                }
                // Gone when the world was cleared after the marks were taken.
                if (world->getGridItem(*next) != nullptr) {
                    chunks.push_back(serializeGridItem(*world, *next));
                    batchBytes += chunks.back()->data.size();
                }
            }
            if (first && !ids.empty()) {
                // Of several objects with one id, the last in the world's order stays.
                world->forEachObject([&](DynamicObject* object) {
                    if (ids.count(object->id) != 0) {
                        std::ostringstream data;
                        object->save(data);
                        objects[object->id] = SavedObject{object->id, std::move(data).str()};
                    }
                });
            }
        }
        first = false;
        handOver(chunks, objects, clearsSeen, cleared);
        if (!cleared && next != items.end() && bufferedBytes >= bufferLimitBytes) {
            // The rest waits until the writer has caught up.
            std::lock_guard<std::mutex> lock(mutex);
            if (clearCount == clearsSeen) {
                backlog.assign(next, items.end());
            }
            return;
        }
        if (!cleared && next != items.end()) {
            // Let threads waiting for the world in before the next batch; a
            // mutex taken again at once would keep them out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void WorldSaver::reportFailure(const std::string& path) {
    if (++failuresThisStep <= failureLinesPerStep) {
        logContext.log(Vennick::LogFailure,
                       [&](std::ostream& out) { out << "cannot write " << path << ", will retry"; });
    }
}

bool WorldSaver::writeFile(const std::string& path, const std::string& content) {
    if (Vennick::writeFileAtomically(path, content, tempDirPath())) {
        return true;
    }
    reportFailure(path);
    return false;
}

void WorldSaver::writeHeader() {
    if (!header) {
        return;
    }
    // The header vouches for every grid file beside it: those written
    // without a sync must be on disk, renames included, before it is.
    if (!unsyncedGridItems.empty()) {
        if (!syncBeforeHeader || !syncBeforeHeader()) {
            headerSyncFailed = true;
            reportFailure(headerFilePath());
            // The failed pages may be gone and the kernel will not say so
            // again: the files are written anew, from the world, and the
            // header waits for them and for a sync that succeeds.
            headerWaitsFor.insert(unsyncedGridItems.begin(), unsyncedGridItems.end());
            std::lock_guard<std::mutex> lock(mutex);
            changedGridItems.insert(unsyncedGridItems.begin(), unsyncedGridItems.end());
            unsyncedGridItems.clear();
            return;
        }
        unsyncedGridItems.clear();
    }
    if (beforeHeader) {
        beforeHeader();
    }
    if (writeFile(headerFilePath(), header->encode())) {
        headerWritten = true;
        writerPool.reset();
    }
}

bool WorldSaver::writeBatch(std::vector<Vennick::AtomicFileWrite>& writes) {
    if (!firstSave || headerWritten) {
        Vennick::writeFilesAtomically(writes, tempDirPath());
        return false;
    }
    // Nothing of a first save counts before its header, so its files need
    // no sync of their own. Each file costs a few calls into the file system
    // more than it costs bytes: several threads keep the disk busy.
    if (!writerPool) {
        writerPool = std::make_unique<Vennick::WorkerPool>(firstSaveWriters, startWriterThread);
    }
    const std::span<Vennick::AtomicFileWrite> all(writes);
    const std::string tempDir = tempDirPath();
    // A few files a job: each call has a fixed cost, and the jobs of a batch
    // still outnumber the threads.
    constexpr std::size_t filesPerJob = 16;
    const std::size_t jobs = (all.size() + filesPerJob - 1) / filesPerJob;
    try {
        writerPool->run(jobs, [&](std::size_t job) {
            const std::size_t first = job * filesPerJob;
            Vennick::replaceFilesUnsynced(all.subspan(first, std::min(filesPerJob, all.size() - first)),
                                          tempDir);
        });
    } catch (...) {
        // Out of memory in a writer, say: the files it did not report as
        // written stay buffered and are tried again.
    }
    return true;
}

void WorldSaver::writeSavedChunks() {
    const auto start = std::chrono::steady_clock::now();
    auto it = writingChunks.begin();
    for (bool firstBatch = true; it != writingChunks.end(); firstBatch = false) {
        if (boundedStep && !firstBatch && std::chrono::steady_clock::now() - start >= writeBudget) {
            break; // the rest stays buffered, in order, for the next step
        }
        // One sync of the file system per batch instead of one per file.
        std::vector<std::list<std::unique_ptr<SavedChunk>>::iterator> batch;
        std::vector<Vennick::AtomicFileWrite> writes;
        for (; it != writingChunks.end() && batch.size() < std::max<std::size_t>(writeBatchSize, 1); ++it) {
            const SavedChunk& chunk = **it;
            logContext.log(Vennick::LogSaving,
                           [&](std::ostream& out) { out << "saving chunk " << chunk.pos; });
            batch.push_back(it);
            writes.push_back({gridFilePath(chunk.pos), chunk.data});
        }
        const bool unsynced = writeBatch(writes);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (writes[i].ok) {
                if (unsynced) {
                    unsyncedGridItems.insert((*batch[i])->pos);
                }
                headerWaitsFor.erase((*batch[i])->pos);
                bufferedBytes -= (*batch[i])->data.size();
                writingChunks.erase(batch[i]);
            } else {
                reportFailure(writes[i].target.string()); // stays buffered for the next step
            }
        }
    }
}

void WorldSaver::writeObjects() {
    for (auto it = writingObjects.begin(); it != writingObjects.end();) {
        if (writeFile(objectFilePath(it->first), it->second.data)) {
            it = writingObjects.erase(it);
        } else {
            ++it;
        }
    }
}

void WorldSaver::putBackUnwritten() {
    // Before the chunks handed over during the step, in their old order.
    const auto handedOverMeanwhile = savedChunks.begin();
    while (!writingChunks.empty()) {
        const auto it = writingChunks.begin();
        const GridItemPos pos = (*it)->pos;
        if (savedChunkIndex.count(pos) != 0) {
            bufferedBytes -= (*it)->data.size();
            writingChunks.erase(it); // a newer chunk of it waits already
            continue;
        }
        savedChunks.splice(handedOverMeanwhile, writingChunks, it);
        savedChunkIndex[pos] = it;
    }
    for (auto& [id, object] : writingObjects) {
        savedObjects.try_emplace(id, std::move(object)); // a newer one stays
    }
    writingObjects.clear();
}

void WorldSaver::writeStep(bool bounded) {
    failuresThisStep = 0;
    headerSyncFailed = false;
    boundedStep = bounded;
    // Changes of the world wait for this hand-over only, not for the files.
    {
        std::lock_guard<std::mutex> lock(mutex);
        writingChunks.splice(writingChunks.end(), savedChunks);
        savedChunkIndex.clear();
        for (auto& [id, object] : savedObjects) {
            writingObjects.insert_or_assign(id, std::move(object));
        }
        savedObjects.clear();
    }
    const bool headerFirst = headerWaitsFor.empty();
    if (!headerWritten && headerFirst) {
        writeHeader();
    }
    writeSavedChunks();
    writeObjects();
    if (!headerWritten && !headerFirst && headerWaitsFor.empty()) {
        writeHeader();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        putBackUnwritten();
    }
    // A failing save (a full disk, say) is retried at the usual pace.
    lastStepFailed = failuresThisStep > 0;
    firstSaveFlowing = firstSave && !headerWritten && failuresThisStep == 0;
    if (failuresThisStep > failureLinesPerStep) {
        const int more = failuresThisStep - failureLinesPerStep;
        logContext.log(Vennick::LogFailure, [&](std::ostream& out) {
            out << more << " more files could not be written, will retry";
        });
    }
}

void WorldSaver::doWork() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWrite < std::chrono::seconds(1) && !writerBehind()) {
        return;
    }
    lastWrite = now;
    std::lock_guard<std::mutex> lock(writeMutex);
    writeStep(true);
}

bool WorldSaver::writerBehind() {
    if (lastStepFailed) {
        return false;
    }
    // A first save is written as fast as it is serialised: between its
    // hand-overs the backlog may be out being serialised, and a second's
    // pause would leave the disk idle.
    if (firstSaveFlowing) {
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return !backlog.empty();
}

void WorldSaver::idle() {
    if (writerBehind()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        SimpleThreadObject::idle();
    }
}

void WorldSaver::holdHeaderUntilMarkedWritten() {
    std::lock_guard<std::mutex> writeLock(writeMutex);
    std::lock_guard<std::mutex> lock(mutex);
    firstSave = true;
    firstSaveFlowing = true;
    if (!syncBeforeHeader) {
        // Opened before the first grid file is written, so that it sees
        // every writeback failure of the first save.
        auto sync = std::make_shared<Vennick::FileSystemSync>(gridDirPath());
        syncBeforeHeader = [sync] { return sync->sync(); };
    }
    headerWaitsFor.insert(changedGridItems.begin(), changedGridItems.end());
    headerWaitsFor.insert(backlog.begin(), backlog.end());
    for (const auto& chunk : savedChunks) {
        headerWaitsFor.insert(chunk->pos);
    }
}

void WorldSaver::removeUnfinishedWorld() {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(headerFilePath(), ec);
    if (fs::exists(status) || (ec && ec != std::errc::no_such_file_or_directory)) {
        throw std::runtime_error("Refusing to empty a world-data directory with a header: " + worldDir);
    }
    for (const std::string& dir : {gridDirPath(), objectsDirPath()}) {
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

WorldSaver::Unwritten WorldSaver::flush() {
    if (!header) {
        std::lock_guard<std::mutex> worldLock(guardedWorld->mutex);
        if (guardedWorld->world) {
            takeHeaderSnapshot(*guardedWorld->world);
        }
    }
    // Serialise and write in turns until everything is written, or until a
    // turn writes nothing (the files that failed stay buffered), or the sync
    // before a new world's header has failed again after its files were
    // written anew.
    int failedSyncs = 0;
    for (;;) {
        onEngineIdle();
        const std::size_t before = bufferedBytes;
        {
            std::lock_guard<std::mutex> writeLock(writeMutex);
            writeStep(false);
            failedSyncs += headerSyncFailed ? 1 : 0;
        }
        std::lock_guard<std::mutex> lock(mutex);
        const bool more = !backlog.empty() || !changedGridItems.empty();
        if (!more || (before > 0 && bufferedBytes >= before) || failedSyncs >= 2) {
            // A grid item may be buffered and marked again at once: count it once.
            std::unordered_set<GridItemPos> gridItems(changedGridItems);
            gridItems.insert(backlog.begin(), backlog.end());
            for (const auto& chunk : savedChunks) {
                gridItems.insert(chunk->pos);
            }
            std::set<std::uint32_t> objects(changedObjects);
            for (const auto& entry : savedObjects) {
                objects.insert(entry.first);
            }
            return Unwritten{gridItems.size(), objects.size(), header != nullptr && !headerWritten};
        }
    }
}

} // namespace Mossgrid
