#include "core/WorldLoader.h"

#include "core/BlockData.h"
#include "core/Player.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Mossgrid {

WorldLoader::WorldLoader(std::string worldDir_, const WorldCatalog* catalog_)
    : WorldStoreBase(std::move(worldDir_)), catalog(catalog_) {}

std::unique_ptr<World> WorldLoader::loadWorld() {
    const std::string path = headerFilePath();
    // Only a header that is surely not there makes no world: a new world
    // would replace whatever is beside it.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw std::runtime_error("Cannot read world header " + path + ": " + ec.message());
    }
    if (!std::filesystem::exists(status)) {
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        // Taking an unreadable header for a missing one would let a new
        // world overwrite this one's files.
        throw std::runtime_error("Cannot open world header " + path);
    }
    char bytes[WorldHeader::fileSize];
    in.read(bytes, sizeof bytes);
    const auto got = static_cast<std::size_t>(in.gcount());
    in.close();
    WorldHeader header;
    try {
        header = WorldHeader::decode(std::string_view(bytes, got));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + " (" + path + ")");
    }

    auto world = std::make_unique<World>(header.gridConfig, header.yOffset);
    loadGrid(*world);
    loadObjects(*world);
    return world;
}

// One grid file, read and decoded off the loading thread.
struct ReadGridFile {
    bool opened = false;
    // Exactly the cells of one grid item in its storage order, every block
    // inside the world and of a known type: `words` holds them as the item
    // stores them. Otherwise `records` holds the file's records.
    bool whole = false;
    bool anyBlock = false;
    GridItemPos item;
    std::vector<PackedBlock> words;
    std::vector<BlockRecord::Decoded> records;
};

namespace {

bool insideWorld(const World& world, const BlockPos& p) {
    const Gl::Point point{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    return point.isInside(world.getBounds()) && world.containsBlock(p);
}

// Reads the whole file; a record cut short at the end is dropped. Touches
// only what never changes in the world (its limits and configuration).
ReadGridFile readGridFile(const std::string& path, const World& world, const WorldCatalog& types) {
    ReadGridFile f;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return f;
    }
    f.opened = true;
    constexpr std::size_t recordsPerRead = 4096;
    std::vector<char> buffer(recordsPerRead * BlockRecord::size);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        const std::size_t records = got / BlockRecord::size;
        for (std::size_t r = 0; r < records; ++r) {
            f.records.push_back(BlockRecord::decode(buffer.data() + r * BlockRecord::size));
        }
        if (got < buffer.size()) {
            break;
        }
    }

    const auto volume = static_cast<std::size_t>(world.getGridConfig().itemVolume());
    if (f.records.size() != volume || !world.containsBlock(f.records.front().position)) {
        return f;
    }
    f.item = world.gridItemPosOf(f.records.front().position);
    f.words.resize(volume);
    for (std::size_t i = 0; i < volume; ++i) {
        const BlockRecord::Decoded& rec = f.records[i];
        if (rec.position != world.blockPosOf(f.item, static_cast<std::int32_t>(i))) {
            return f;
        }
        const std::uint8_t type = Packed::typeId(rec.word);
        if (type == 0) {
            f.words[i] = 0;
            continue;
        }
        if (!insideWorld(world, rec.position) || types.find(static_cast<BlockType>(type)) == nullptr) {
            return f;
        }
        f.words[i] = rec.word & BlockRecord::fieldMask;
        f.anyBlock = true;
    }
    f.whole = true;
    f.records = {};
    return f;
}

} // namespace

void WorldLoader::loadGrid(World& world) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(gridDirPath())) {
        names.push_back(entry.path().filename().string());
    }
    const WorldCatalog& types = catalog ? *catalog : WorldCatalog::instance();
    const std::string dir = gridDirPath() + "/";

    // Files are read and decoded by several threads, a window at a time,
    // while this thread puts the previous window into the world in the
    // directory's order: the world, and the lines about skipped blocks, come
    // out as from reading the files one after another.
    constexpr std::size_t window = 512;
    const std::size_t readers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const auto readWindow = [&](std::size_t from) {
        const std::size_t to = std::min(from + window, names.size());
        std::vector<ReadGridFile> files(to - from);
        std::atomic<std::size_t> next{from};
        const auto work = [&] {
            for (std::size_t i = next++; i < to; i = next++) {
                files[i - from] = readGridFile(dir + names[i], world, types);
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < readers; ++t) {
            threads.emplace_back(work);
        }
        work();
        for (std::thread& t : threads) {
            t.join();
        }
        return files;
    };

    std::future<std::vector<ReadGridFile>> ahead;
    if (!names.empty()) {
        ahead = std::async(std::launch::async, readWindow, 0);
    }
    for (std::size_t from = 0; from < names.size(); from += window) {
        std::vector<ReadGridFile> files = ahead.get();
        if (from + window < names.size()) {
            ahead = std::async(std::launch::async, readWindow, from + window);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            putGridFile(names[from + i], files[i], world);
        }
    }
}

void WorldLoader::loadGridFile(const std::string& fileName, World& world) {
    const WorldCatalog& types = catalog ? *catalog : WorldCatalog::instance();
    ReadGridFile f = readGridFile(gridDirPath() + "/" + fileName, world, types);
    putGridFile(fileName, f, world);
}

void WorldLoader::putGridFile(const std::string& fileName, ReadGridFile& f, World& world) {
    if (!f.opened) {
        return;
    }
    if (f.whole) {
        if (!f.anyBlock) {
            return;
        }
        if (world.getGridItem(f.item) == nullptr) {
            // The same grid item as putting its blocks one by one would give.
            // Copied here rather than taken over: memory of the reading
            // threads' own pools would keep the world from reusing what
            // was freed on this thread (the previous world's, say).
            world.setGridItem(f.item, f.words);
            return;
        }
        for (std::size_t i = 0; i < f.words.size(); ++i) {
            if (f.words[i] != 0) {
                world.putBlock(BlockData::fromWord(f.words[i], world.blockPosOf(f.item, static_cast<std::int32_t>(i))));
            }
        }
        return;
    }
    const WorldCatalog& types = catalog ? *catalog : WorldCatalog::instance();
    for (const BlockRecord::Decoded& rec : f.records) {
        const std::uint8_t type = Packed::typeId(rec.word);
        if (type == 0) {
            continue;
        }
        const BlockPos& p = rec.position;
        if (!insideWorld(world, p)) {
            std::cerr << "Skipping block outside world limits while loading " << fileName << ": " << p
                      << std::endl;
            continue;
        }
        if (types.find(static_cast<BlockType>(type)) == nullptr) {
            std::cerr << "Skipping block of unknown type " << unsigned{type} << " while loading " << fileName
                      << ": " << p << std::endl;
            continue;
        }
        world.putBlock(BlockData::fromWord(rec.word & BlockRecord::fieldMask, p));
    }
}

void WorldLoader::loadObjects(World& world) {
    std::ifstream in(objectFilePath(1), std::ios::binary);
    auto player = std::make_unique<Player>(0);
    if (in.is_open()) {
        player->load(in);
    }
    world.addObject(player.release());
}

} // namespace Mossgrid
