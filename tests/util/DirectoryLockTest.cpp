/*
 * Checks that tryLock gives the lock file in a directory to one holder at a time. It also checks
 * that tryLock creates the directory but not its parents, and that handing the lock on leaves the
 * file's content as it was.
 */
#include "util/DirectoryLock.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

TEST(DirectoryLock, OneHolderAtATimeAndTheFileIsLeftAsItWas) {
    TempDir dir;
    const fs::path data = dir / "data";
    std::optional<Vennick::DirectoryLock> first = Vennick::DirectoryLock::tryLock(data, "app.lock");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(fs::is_regular_file(data / "app.lock"));
    // Content written while the lock is held lets the final check show that a later tryLock
    // neither truncates nor rewrites the file.
    TempDir::writeFile(data / "app.lock", "kept");

    EXPECT_FALSE(Vennick::DirectoryLock::tryLock(data, "app.lock").has_value());
    // Destroying the first lock must release it, or the following tryLock would still fail.
    first.reset();
    EXPECT_TRUE(Vennick::DirectoryLock::tryLock(data, "app.lock").has_value());
    EXPECT_EQ(TempDir::readFile(data / "app.lock"), "kept");

    // The directory is made, but not its parents.
    EXPECT_THROW(Vennick::DirectoryLock::tryLock(dir / "no" / "such", "app.lock"), fs::filesystem_error);
}
