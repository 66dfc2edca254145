/*
 * Tests WorldLoader on world-data directories built by hand: a 20-byte header.dat, grid files of
 * fixed-size block records, and an objects directory that may hold the player's file. header() and
 * record() produce the bytes through WorldHeader and BlockRecord, SmallDirectory supplies a
 * minimal valid directory, and nonEmptyBlocks counts occupied cells from each grid item's
 * emptyCount. The tests cover which records are kept or skipped and what is printed to stderr, the
 * default player, header validation errors that name header.dat, and whether whole-file loading
 * matches placing each block one at a time.
 */
#include "core/WorldLoader.h"
#include "core/BlockData.h"
#include "core/Player.h"
#include "core/World.h"
#include "core/WorldCatalog.h"
#include "core/WorldFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Mossgrid;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

namespace {

// The parameters map in order to itemSize, itemHeight, gridWidth and gridHeight; the encoded
// header is 20 bytes, as the first refusal case shows.
std::string header(std::int32_t s, std::int32_t h, std::int32_t w, std::int32_t gh, std::int32_t yOffset) {
    WorldHeader head;
    head.gridConfig.itemSize = s;
    head.gridConfig.itemHeight = h;
    head.gridConfig.gridWidth = w;
    head.gridConfig.gridHeight = gh;
    head.yOffset = yOffset;
    return head.encode();
}

// The buffer is zero-filled before encoding, so any byte the encoder skips is still defined.
std::string record(PackedBlock word, std::int32_t x, std::int32_t y, std::int32_t z) {
    std::string out(BlockRecord::size, '\0');
    BlockRecord::encode(out.data(), word, x, y, z);
    return out;
}

// A world-data directory with a header of 8 x 8 x 8 blocks (grid items of
// 4 x 4 x 4, 2 x 2 x 2 of them) whose bottom row is -8: x and z run from -4
// to 3, y from -8 to -1.
struct SmallDirectory {
    TempDir dir;
    // dir is declared first, so it already exists when path is initialised from it.
    std::string path = dir.path().string();

    SmallDirectory() {
        TempDir::writeFile(dir / "header.dat", header(4, 4, 2, 2, -8));
        fs::create_directory(dir / "grid");
        fs::create_directory(dir / "objects");
    }
    std::unique_ptr<World> load() { return WorldLoader(path, &WorldCatalog::instance()).loadWorld(); }
};

// Grid items that were never created return null and add nothing; for 4 x 4 x 4 items, an item
// with 63 empty cells adds 64 - 63 = 1.
std::size_t nonEmptyBlocks(const World& world) {
    std::size_t n = 0;
    const GridConfig& c = world.getGridConfig();
    for (std::int32_t y = 0; y < c.gridHeight; ++y) {
        for (std::int32_t x = 0; x < c.gridWidth; ++x) {
            for (std::int32_t z = 0; z < c.gridWidth; ++z) {
                if (const GridItem* item = world.getGridItem({x, y, z})) {
                    n += static_cast<std::size_t>(c.itemVolume() - item->emptyCount);
                }
            }
        }
    }
    return n;
}

} // namespace

// The base path is joined as text: its trailing slash produces "//", negative coordinates keep
// their sign, and the largest uint32 id is printed unsigned.
TEST(WorldStoreBase, PathsAreJoinedAsText) {
    const WorldStoreBase store("data/world/");
    EXPECT_EQ(store.gridFilePath({3, 0, 12}), "data/world//grid/3_0_12.dat");
    EXPECT_EQ(store.gridFilePath({-1, 7, -20}), "data/world//grid/-1_7_-20.dat");
    EXPECT_EQ(store.objectFilePath(1), "data/world//objects/1.dat");
    EXPECT_EQ(store.objectFilePath(4294967295u), "data/world//objects/4294967295.dat");
    EXPECT_EQ(store.headerFilePath(), "data/world//header.dat");
}

TEST(WorldLoader, HandMadeDirectoryLoadsByTheRules) {
    SmallDirectory d;
    // Every field of the word set, plus bits in both reserved ranges.
    const PackedBlock rock = Packed::make(BlockType::Rock, 17, 34, 9, 51, 68);
    const PackedBlock reserved = 0xABCD000000000000ull | 0x00000000F0000000ull;
    const PackedBlock water = Packed::make(BlockType::Water, 255, 255);
    std::string grid = record(rock | reserved, -4, -8, -4)              // kept, reserved bits cleared
                       + record(0xFFFFFFFFFFFFFF00ull, 1, -2, 1)        // type 0: ignored whatever it holds
                       + record(rock, 4, -8, 0)                         // x = half width: outside
                       + record(Packed::make(BlockType::Rock), 0, 0, 0) // y = top: outside
                       + record(Packed::withByte(0, 0, 200), 0, -1, 0)  // unknown type
                       + record(water, 3, -1, 3)                        // last whole record
                       + std::string(10, '\x7F');                       // cut short: dropped
    // The name plays no part: not even ".dat" is needed.
    TempDir::writeFile(d.dir / "grid" / "anything.txt", grid);
    // Only empty records: no grid item is created.
    TempDir::writeFile(d.dir / "grid" / "1_1_1.dat",
                       record(0, 3, -1, 3) + record(0x0000000000FFFF00ull, 0, -1, 0));
    // A subdirectory yields nothing.
    fs::create_directory(d.dir / "grid" / "sub");

    // The loader reports each skipped record on stderr, and the expectations below search that
    // text.
    testing::internal::CaptureStderr();
    auto world = d.load();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_NE(world, nullptr);
    // GridConfig and bottom row come straight from the header: 4, 4, 2, 2 and -8.
    EXPECT_EQ(world->getGridConfig(), GridConfig(4, 4, 2, 2));
    EXPECT_EQ(world->getYOffset(), -8);
    EXPECT_EQ(world->getBlock({-4, -8, -4}).word, rock);
    EXPECT_EQ(world->getBlock({3, -1, 3}).word, water);
    // Only the records at the two extreme corners survive: (-4, -8, -4) in grid item (0, 0, 0) and
    // (3, -1, 3) in grid item (1, 1, 1), which gives two blocks in two grid items.
    EXPECT_EQ(nonEmptyBlocks(*world), 2u);
    EXPECT_EQ(world->getGrid().itemCount(), 2u);
    EXPECT_NE(err.find("Skipping block outside world limits while loading anything.txt: [4, -8, 0]\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Skipping block outside world limits while loading anything.txt: [0, 0, 0]\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Skipping block of unknown type 200 while loading anything.txt: [0, -1, 0]\n"),
              std::string::npos)
        << err;
    // Empty records are dropped before the limits check, so the file of empty records reports
    // nothing.
    EXPECT_EQ(err.find("Skipping block outside world limits while loading 1_1_1.dat"), std::string::npos);

    // Without an object file the world holds one player with id 0 at rest at the origin.
    ASSERT_EQ(world->objectCount(), 1u);
    const Player* player = world->getPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->id, 0u);
    EXPECT_EQ(player->position, (Gl::Point{0, 0, 0}));
    EXPECT_EQ(player->speed, (Gl::Vector{0, 0, 0}));
    EXPECT_FALSE(player->onSurface);
}

TEST(WorldLoader, PlayerFromTheObjectFileOfId1) {
    Player stored(1);
    stored.position = {1.5f, -3.25f, 2.0f};
    stored.speed = {0.0f, -9.5f, 0.125f};
    stored.onSurface = true;
    std::ostringstream bytes;
    stored.save(bytes);

    for (const bool whole : {true, false}) {
        SmallDirectory d;
        // Cut after speed.y: the rest keeps its default.
        const std::string content = whole ? bytes.str() : bytes.str().substr(0, 24);
        TempDir::writeFile(d.dir / "objects" / "1.dat", content);
        // Only the file with id 1 is read, so objectCount stays 1 despite a second file.
        TempDir::writeFile(d.dir / "objects" / "2.dat", content); // never read
        testing::internal::CaptureStderr();
        auto world = d.load();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(world->objectCount(), 1u);
        const Player* p = world->getPlayer();
        EXPECT_EQ(p->id, 1u);
        EXPECT_EQ(p->position, stored.position);
        EXPECT_EQ(p->speed, whole ? stored.speed : (Gl::Vector{0.0f, -9.5f, 0.0f}));
        EXPECT_EQ(p->onSurface, whole);
    }
}

TEST(WorldLoader, MissingHeaderOrGridDirectory) {
    {
        // Grid and object files without a header: no world, nothing read.
        SmallDirectory d;
        TempDir::writeFile(d.dir / "grid" / "0_0_0.dat", record(Packed::make(BlockType::Rock), 0, -8, 0));
        fs::remove(d.dir / "header.dat");
        // A missing header means no world: the result is null, not an exception, even when grid
        // files are present.
        EXPECT_EQ(d.load(), nullptr);
        // A directory that does not exist gives null too, and a null catalog is accepted on this
        // path.
        EXPECT_EQ(WorldLoader((d.dir / "absent").string(), nullptr).loadWorld(), nullptr);
    }
    {
        SmallDirectory d;
        fs::remove(d.dir / "grid");
        testing::internal::CaptureStderr();
        // A missing grid directory is not treated like a missing header; the filesystem error
        // escapes loadWorld.
        EXPECT_THROW(d.load(), fs::filesystem_error);
        testing::internal::GetCapturedStderr();
    }
}

TEST(WorldLoader, RefusesHeadersThatCannotMakeAWorld) {
    struct Case {
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases{
        {header(24, 1, 42, 512, 0).substr(0, 19), "holds 19 of 20 bytes"},
        {"", "holds 0 of 20 bytes"},
        {header(0, 1, 42, 512, 0), "item size must be positive: 0"},
        {header(24, 1, -42, 512, 0), "grid width must be positive: -42"},
        {header(65536, 1, 65536, 1, 0), "world width in blocks does not fit in 32 bits"},
        {header(1, 1, 2048, 1024, 0), "number of grid items does not fit in 32 bits"},
        {header(24, 1, 1024, 1024, 0), "number of grid items 1073741824 exceeds"},
        {header(2048, 1, 1, 1, 0), "grid item volume 4194304 exceeds"},
        {header(1, 1, 1, 1 << 25, 0), "exceeds"},
        {header(24, 16, 42, 4, -70), "vertical offset -70 is not a multiple of the grid item height 16"},
        {header(24, 1, 42, 512, 2147483000), "rows 2147483000 to"},
    };
    for (const Case& c : cases) {
        SmallDirectory d;
        TempDir::writeFile(d.dir / "header.dat", c.bytes);
        // Every case must throw; a returned world, even a null one, counts as a failure.
        try {
            auto world = d.load();
            ADD_FAILURE() << "loaded a world for: " << c.reason;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("header.dat"), std::string::npos) << e.what();
        }
    }
    // A header that is there but cannot be read is not taken for a missing one.
    SmallDirectory d;
    fs::remove(d.dir / "header.dat");
    // A directory named header.dat exists but cannot be read as a file, so loading throws rather
    // than returning null.
    fs::create_directory(d.dir / "header.dat");
    EXPECT_THROW(d.load(), std::runtime_error);
}

// Files as the saver writes them become whole grid items at once; a second
// file of an item already loaded, and files with a foreign record, go block
// by block. Either way the world is the one putting every block gives.
TEST(WorldLoader, WholeGridFilesGiveTheSameWorldAsBlockByBlock) {
    SmallDirectory d;
    // The reference world has the same config and bottom row as SmallDirectory, and receives every
    // kept block through putBlock.
    World expected(GridConfig(4, 4, 2, 2), -8);
    // Writes one record for each cell of a grid item, in the storage order given by blockPosOf,
    // which is the layout the loader takes as a whole file.
    const auto file = [](const GridItemPos& item, const std::function<PackedBlock(const BlockPos&)>& word) {
        World shape(GridConfig(4, 4, 2, 2), -8);
        std::string out;
        for (std::int32_t i = 0; i < shape.getGridConfig().itemVolume(); ++i) {
            const BlockPos p = shape.blockPosOf(item, i);
            out += record(word(p), p.x, p.y, p.z);
        }
        return out;
    };
    const auto rock = [](const BlockPos& p) -> PackedBlock { return (p.x + p.z) % 2 == 0 ? 1 : 0; };
    const auto water = [](const BlockPos& p) -> PackedBlock { return p.y == -8 ? 3 | (200u << 8) : 0; };
    const auto stranger = [](const BlockPos& p) -> PackedBlock { return p.x == -4 && p.z == -4 ? 99 : 4; };
    TempDir::writeFile(d.dir / "grid" / "0_0_0.dat", file({0, 0, 0}, rock));
    // A file of nothing but empty records; no grid item is expected for it.
    TempDir::writeFile(d.dir / "grid" / "1_1_1.dat", file({1, 1, 1}, [](const BlockPos&) { return PackedBlock{0}; }));
    TempDir::writeFile(d.dir / "grid" / "0_1_0.dat", file({0, 1, 0}, [](const BlockPos&) { return PackedBlock{2}; }));
    TempDir::writeFile(d.dir / "grid" / "1_0_0.dat", file({1, 0, 0}, stranger));
    TempDir::writeFile(d.dir / "grid" / "0_0_1.dat", file({0, 0, 1}, water));
    // Grid item (0, 0, 0) a second time, under another name.
    TempDir::writeFile(d.dir / "grid" / "copy.dat", file({0, 0, 0}, water));

    const std::unique_ptr<World> loaded = d.load();
    ASSERT_TRUE(loaded);
    // The directory's order decides which file of (0, 0, 0) lands last.
    for (const auto& entry : fs::directory_iterator(d.dir / "grid")) {
        const std::string name = entry.path().filename().string();
        // Every other file name has single-digit coordinates at characters 0, 2 and 4.
        const GridItemPos item = name == "copy.dat" ? GridItemPos(0, 0, 0)
                                                    : GridItemPos(name[0] - '0', name[2] - '0', name[4] - '0');
        const auto word = name == "copy.dat" || name == "0_0_1.dat" ? std::function<PackedBlock(const BlockPos&)>(water)
                          : name == "0_0_0.dat"                       ? std::function<PackedBlock(const BlockPos&)>(rock)
                          : name == "1_0_0.dat" ? std::function<PackedBlock(const BlockPos&)>(stranger)
                          : name == "0_1_0.dat" ? std::function<PackedBlock(const BlockPos&)>([](const BlockPos&) { return PackedBlock{2}; })
                                                : std::function<PackedBlock(const BlockPos&)>([](const BlockPos&) { return PackedBlock{0}; });
        for (std::int32_t i = 0; i < expected.getGridConfig().itemVolume(); ++i) {
            const BlockPos p = expected.blockPosOf(item, i);
            const PackedBlock w = word(p);
            // Mirrors the loader's skipping: type 0 is empty and 99 is the unknown word, so
            // neither is put.
            if (Packed::typeId(w) != 0 && Packed::typeId(w) != 99) {
                expected.putBlock(BlockData::fromWord(w, p));
            }
        }
    }
    const GridConfig& c = expected.getGridConfig();
    for (std::int32_t y = 0; y < c.gridHeight; ++y) {
        for (std::int32_t x = 0; x < c.gridWidth; ++x) {
            for (std::int32_t z = 0; z < c.gridWidth; ++z) {
                const GridItem* want = expected.getGridItem({x, y, z});
                const GridItem* got = loaded->getGridItem({x, y, z});
                // Both worlds must lack or both must hold each grid item before their contents are
                // compared.
                ASSERT_EQ(want == nullptr, got == nullptr) << x << y << z;
                if (want != nullptr) {
                    // Beyond the blocks, the derived counts and flags must match what putBlock
                    // would compute.
                    EXPECT_EQ(got->blocks, want->blocks);
                    EXPECT_EQ(got->emptyCount, want->emptyCount);
                    EXPECT_EQ(got->nonOpaqueCount, want->nonOpaqueCount);
                    EXPECT_EQ(got->flags, want->flags);
                }
            }
        }
    }
}
