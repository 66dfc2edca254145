#include "core/WorldLoader.h"

#include "core/BlockData.h"
#include "core/Player.h"
#include "core/WorldCatalog.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace Mossgrid {

WorldLoader::WorldLoader(std::string worldDir_, const WorldCatalog* catalog_)
    : WorldStoreBase(std::move(worldDir_)), catalog(catalog_) {}

std::unique_ptr<World> WorldLoader::loadWorld() {
    const std::string path = headerFilePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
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

void WorldLoader::loadGrid(World& world) {
    for (const auto& entry : std::filesystem::directory_iterator(gridDirPath())) {
        loadGridFile(entry.path().filename().string(), world);
    }
}

void WorldLoader::loadGridFile(const std::string& fileName, World& world) {
    std::ifstream in(gridDirPath() + "/" + fileName, std::ios::binary);
    if (!in.is_open()) {
        return;
    }
    const WorldCatalog& types = catalog ? *catalog : WorldCatalog::instance();
    const Gl::Box& bounds = world.getBounds();

    constexpr std::size_t recordsPerRead = 4096;
    std::vector<char> buffer(recordsPerRead * BlockRecord::size);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A record cut short at the end of the file is dropped.
        const std::size_t records = got / BlockRecord::size;
        for (std::size_t r = 0; r < records; ++r) {
            const BlockRecord::Decoded rec = BlockRecord::decode(buffer.data() + r * BlockRecord::size);
            const std::uint8_t type = Packed::typeId(rec.word);
            if (type == 0) {
                continue;
            }
            const BlockPos& p = rec.position;
            const Gl::Point point{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
            if (!point.isInside(bounds) || !world.containsBlock(p)) {
                std::cerr << "Skipping block outside world limits while loading " << fileName << ": " << p
                          << std::endl;
                continue;
            }
            if (types.find(static_cast<BlockType>(type)) == nullptr) {
                std::cerr << "Skipping block of unknown type " << unsigned{type} << " while loading "
                          << fileName << ": " << p << std::endl;
                continue;
            }
            world.putBlock(BlockData::fromWord(rec.word & BlockRecord::fieldMask, p));
        }
        if (got < buffer.size()) {
            return;
        }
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
