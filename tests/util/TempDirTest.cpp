/*
 * Checks that TempDir starts as an empty directory, writes and reads back binary content with a
 * NUL byte in a new subdirectory, and removes everything when destroyed.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using Mossgrid::Test::TempDir;

TEST(TempDir, IsCreatedEmptyAndRemovedWithItsContent) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        EXPECT_TRUE(std::filesystem::is_empty(kept));
        TempDir::writeFile(dir / "a/b.bin", std::string("x\0y", 3));
        EXPECT_EQ(TempDir::readFile(dir / "a/b.bin"), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
