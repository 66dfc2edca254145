/*
 * Tests ByteWriter and ByteReader: the plain methods use little-endian order and the be-suffixed
 * ones big-endian, the reader reads fields back in the order written, and a short read throws
 * ByteUnderflow without moving the position. Two further tests cover writeFileAtomically on a
 * single target, with and without a temporary directory.
 */
#include "util/AtomicFile.h"
#include "util/ByteOrder.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using Vennick::ByteReader;
using Vennick::ByteWriter;

TEST(ByteOrder, WritesLittleEndianPayloadAndBigEndianHeaderFields) {
    ByteWriter w;
    w.u16(0x0102);
    w.u32(0x03040506);
    w.i32(-2);
    w.f32(1.0f);
    w.u16be(0x0102);
    w.u32be(0x03040506);
    // 0x0102 little-endian is 02 01; -2 as a 32-bit two's complement value is FE FF FF FF; 1.0f
    // has the bits 0x3F800000, stored 00 00 80 3F; the be fields keep the order they are written
    // in.
    const std::vector<std::uint8_t> expected{0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0xFE, 0xFF, 0xFF, 0xFF,
                                             0x00, 0x00, 0x80, 0x3F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(w.data(), expected);

    ByteReader r(w.data());
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.u32(), 0x03040506u);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.u16be(), 0x0102);
    EXPECT_EQ(r.u32be(), 0x03040506u);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteOrder, ShortReadThrowsAndConsumesNothing) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    ByteReader r(bytes);
    EXPECT_THROW(r.u32(), Vennick::ByteUnderflow);
    // The failed four-byte read left the position at 0.
    EXPECT_EQ(r.position(), 0u);
    EXPECT_THROW(r.string(4), Vennick::ByteUnderflow);
    // The first two of the three bytes, 1 and 2, read little-endian give 0x0201, showing neither
    // failed read consumed anything.
    EXPECT_EQ(r.u16(), 0x0201);
}

TEST(AtomicFile, ReplacesTargetAndLeavesNoTemporaryFile) {
    Mossgrid::Test::TempDir dir;
    auto target = dir / "state.toml";
    Mossgrid::Test::TempDir::writeFile(target, "old");
    ASSERT_TRUE(Vennick::writeFileAtomically(target, "new content"));
    EXPECT_EQ(Mossgrid::Test::TempDir::readFile(target), "new content");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // Only the target is in the directory; the temporary file was renamed onto it.
    EXPECT_EQ(entries, 1);

    std::filesystem::create_directories(dir / "tmp");
    ASSERT_TRUE(Vennick::writeFileAtomically(target, "via temp dir", dir / "tmp"));
    EXPECT_EQ(Mossgrid::Test::TempDir::readFile(target), "via temp dir");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

TEST(AtomicFile, FailureLeavesTargetUntouched) {
    Mossgrid::Test::TempDir dir;
    auto target = dir / "state.toml";
    Mossgrid::Test::TempDir::writeFile(target, "old");
    // A missing temporary directory makes the write fail while the old content stays.
    EXPECT_FALSE(Vennick::writeFileAtomically(target, "new", dir / "missing-dir"));
    EXPECT_EQ(Mossgrid::Test::TempDir::readFile(target), "old");
    // Missing parent directories of the target are not created.
    EXPECT_FALSE(Vennick::writeFileAtomically(dir / "no/such/dir/file", "x"));
}
