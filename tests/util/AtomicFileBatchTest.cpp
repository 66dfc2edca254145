/*
 * Tests the batch and single-file writers of util/AtomicFile. Each target in a batch succeeds or
 * fails on its own through its ok flag; temporary files go into a given directory or beside the
 * targets and are gone afterwards; final modes are 0644 less the umask or the kept old mode, while
 * temporary files are 0600 from creation; a refused final mode change still counts as success. The
 * AtomicFileTesting hooks let a test watch temporary file creation or replace the mode change, and
 * each test sets the hook back to nullptr when done.
 */
#include "util/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

TEST(AtomicFileBatch, ReplacesEveryTargetAndKeepsFailuresApart) {
    TempDir dir;
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "tmp");
    TempDir::writeFile(dir / "data" / "a", "old a");
    TempDir::writeFile(dir / "data" / "c", "old c");
    const std::string big(100000, 'x');
    // One replaced file, one that cannot be renamed into place, one large replacement and one new
    // empty file, all in one batch.
    std::vector<Vennick::AtomicFileWrite> writes{
        {dir / "data" / "a", "new a"},
        {dir / "missing" / "b", "lost"}, // its directory does not exist: rename fails
        {dir / "data" / "c", big},
        {dir / "data" / "d", ""},
    };
    Vennick::writeFilesAtomically(writes, dir / "tmp");
    EXPECT_TRUE(writes[0].ok);
    EXPECT_FALSE(writes[1].ok);
    EXPECT_TRUE(writes[2].ok);
    EXPECT_TRUE(writes[3].ok);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "a"), "new a");
    EXPECT_EQ(TempDir::readFile(dir / "data" / "c"), big);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "d"), "");
    // The failing write creates no directory for its target.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Every temporary file was either renamed into place or removed, including the failed one's.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    // Without its temporary directory nothing is replaced.
    std::vector<Vennick::AtomicFileWrite> none{{dir / "data" / "a", "newer"}};
    // The temporary directory does not exist, so the write fails before the target is touched.
    Vennick::writeFilesAtomically(none, dir / "gone");
    EXPECT_FALSE(none[0].ok);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "a"), "new a");

    // Beside the targets when no temporary directory is given.
    std::vector<Vennick::AtomicFileWrite> beside{{dir / "data" / "e", "e"}};
    Vennick::writeFilesAtomically(beside);
    EXPECT_TRUE(beside[0].ok);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "e"), "e");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "data")) {
        ++entries;
    }
    // Four entries, a, c, d and e: no temporary file stayed beside the targets.
    EXPECT_EQ(entries, 4u);
}

TEST(AtomicFileBatch, FilesGetTheUsualModeLessTheUmask) {
    TempDir dir;
    // Each mask gives its own expected mode: 0644 & ~022 = 0644, 0644 & ~027 = 0640, 0644 & ~077 =
    // 0600.
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // The umask is process-wide, so it is restored before any ASSERT can return early and
        // leave it changed for later tests.
        const mode_t previous = ::umask(mask);
        std::vector<Vennick::AtomicFileWrite> writes{{dir / "batch", "b"}};
        Vennick::writeFilesAtomically(writes);
        const bool single = Vennick::writeFileAtomically(dir / "single", "s");
        std::vector<Vennick::AtomicFileWrite> unsynced{{dir / "unsynced", "u"}};
        Vennick::replaceFilesUnsynced(unsynced);
        ::umask(previous);
        ASSERT_TRUE(writes[0].ok);
        ASSERT_TRUE(single);
        ASSERT_TRUE(unsynced[0].ok);
        for (const char* name : {"batch", "single", "unsynced"}) {
            const auto perms = fs::status(dir / name).permissions();
            // Masking with 0777 leaves out the setuid, setgid and sticky bits.
            EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0644 & ~mask) << name;
        }
    }
}

// No file is ever readable by others while it is written, whatever mode it
// ends with: a private file (a player's profile key) stays private throughout.
TEST(AtomicFileBatch, TemporaryFilesArePrivateUntilTheirContentIsWritten) {
    TempDir dir;
    TempDir::writeFile(dir / "private", "old");
    fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<mode_t> modesAtCreation;
    // The hook gets the descriptor of each new temporary file, and its mode is recorded at that
    // moment, before any content is written.
    Vennick::AtomicFileTesting::tempFileCreated = [&](int fd) {
        struct stat status {};
        ASSERT_EQ(::fstat(fd, &status), 0);
        modesAtCreation.push_back(status.st_mode & 07777);
    };
    // With a umask of 0 the 0600 seen cannot come from the umask: a temporary file created as 0666
    // would show as 0666.
    const mode_t previous = ::umask(0);
    Vennick::AtomicWriteOptions keep;
    keep.keepMode = true;
    const bool kept = Vennick::writeFileAtomically(dir / "private", "secret", keep);
    const bool single = Vennick::writeFileAtomically(dir / "open", "o");
    std::vector<Vennick::AtomicFileWrite> batch{{dir / "batch", "b"}};
    Vennick::writeFilesAtomically(batch);
    ::umask(previous);
    Vennick::AtomicFileTesting::tempFileCreated = nullptr;

    ASSERT_TRUE(kept && single && batch[0].ok);
    // Three writes make three temporary files, and each was 0600 at creation, even the one whose
    // final mode is 0644.
    EXPECT_EQ(modesAtCreation, (std::vector<mode_t>{0600, 0600, 0600}));
    // keepMode carries the old file's 0600 over to the replacement.
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "private").permissions()) & 0777, 0600u);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "open").permissions()) & 0777, 0644u);
    EXPECT_EQ(TempDir::readFile(dir / "private"), "secret");
}

// A file system that forces its own modes (a FAT or SMB mount) refuses the
// final mode: every kind of write still succeeds, and the files keep the
// private mode they were made with.
TEST(AtomicFileBatch, ARefusedFinalModeLeavesTheFilePrivateAndTheWriteSucceeds) {
    TempDir dir;
    TempDir::writeFile(dir / "kept", "old");
    fs::permissions(dir / "kept", fs::perms(0644));
    int refused = 0;
    // Every mode change fails with EPERM, as on a file system that forces its own modes.
    Vennick::AtomicFileTesting::changeMode = [&](int, unsigned) {
        ++refused;
        errno = EPERM;
        return -1;
    };
    const mode_t previous = ::umask(022);
    Vennick::AtomicWriteOptions keep;
    keep.keepMode = true;
    const bool kept = Vennick::writeFileAtomically(dir / "kept", "k", keep);
    const bool single = Vennick::writeFileAtomically(dir / "single", "s");
    std::vector<Vennick::AtomicFileWrite> batch{{dir / "batch", "b"}};
    Vennick::writeFilesAtomically(batch);
    std::vector<Vennick::AtomicFileWrite> unsynced{{dir / "unsynced", "u"}};
    Vennick::replaceFilesUnsynced(unsynced);
    ::umask(previous);
    Vennick::AtomicFileTesting::changeMode = nullptr;

    EXPECT_TRUE(kept && single && batch[0].ok && unsynced[0].ok);
    // One attempted mode change per write: kept, single, batch and unsynced make 4.
    EXPECT_EQ(refused, 4);
    for (const char* name : {"kept", "single", "batch", "unsynced"}) {
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir / name).permissions()) & 0777, 0600u) << name;
        // Each file holds the first letter of its name, e.g. "kept" holds "k".
        EXPECT_EQ(TempDir::readFile(dir / name), std::string(1, name[0])) << name;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    // Only the four targets remain; no temporary file was left behind by the refused mode changes.
    EXPECT_EQ(entries, 4u);
}

TEST(AtomicFileBatch, UnsyncedReplacementKeepsFailuresApartUntilTheCallersSync) {
    TempDir dir;
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "tmp");
    // A directory standing at a target path makes that replacement fail and is left in place.
    fs::create_directory(dir / "data" / "in-the-way");
    TempDir::writeFile(dir / "data" / "a", "old a");
    const std::string big(100000, 'x');
    std::vector<Vennick::AtomicFileWrite> writes{
        {dir / "data" / "a", "new a"},
        {dir / "missing" / "b", "lost"},
        {dir / "data" / "in-the-way", "a directory stands there"},
        {dir / "data" / "c", big},
    };
    Vennick::replaceFilesUnsynced(writes, dir / "tmp");
    EXPECT_TRUE(writes[0].ok);
    EXPECT_FALSE(writes[1].ok);
    EXPECT_FALSE(writes[2].ok);
    EXPECT_TRUE(writes[3].ok);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "a"), "new a");
    EXPECT_EQ(TempDir::readFile(dir / "data" / "c"), big);
    EXPECT_TRUE(fs::is_directory(dir / "data" / "in-the-way"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    std::vector<Vennick::AtomicFileWrite> none{{dir / "data" / "a", "newer"}};
    Vennick::replaceFilesUnsynced(none, dir / "gone");
    EXPECT_FALSE(none[0].ok);
    EXPECT_EQ(TempDir::readFile(dir / "data" / "a"), "new a");

    // Both sync helpers report true for an existing directory and false for a missing path;
    // syncDirectory also refuses a regular file.
    EXPECT_TRUE(Vennick::syncFileSystem(dir / "data"));
    EXPECT_TRUE(Vennick::syncDirectory(dir / "data"));
    EXPECT_FALSE(Vennick::syncFileSystem(dir / "missing"));
    EXPECT_FALSE(Vennick::syncDirectory(dir / "missing"));
    EXPECT_FALSE(Vennick::syncDirectory(dir / "data" / "a")); // not a directory
}
