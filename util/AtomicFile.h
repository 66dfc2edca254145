#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace Vennick {

// Replaces `target` with `content` so that a crash leaves either the old file
// or the new one, never a short one: the bytes go to a temporary file that is
// flushed and then renamed over the target, and the target's directory is
// synced so that the rename lasts too. The temporary file lives in `tempDir`
// when given (it must be on the same file system), beside the target
// otherwise; it is made with mode 0600 and, once written, given 0644 less
// the umask, which the target then has (a file system that refuses the
// change leaves it 0600). Returns false on any failure; the target is then untouched and the
// temporary file removed, except when only the final sync of the directory
// failed (the target may then hold the new content already).
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempDir = {});

// What the overload below does otherwise than the function above.
struct AtomicWriteOptions {
    // Syncs the file and its directory. Without it the path is still never
    // written through, but a crash may leave the old content or a short file.
    bool sync = true;
    // A target that is a symbolic link keeps being one: the file it leads to
    // (the end of a chain of links) is replaced, the temporary file made
    // beside that file.
    bool followLink = false;
    // The new file gets the permission bits of the file it replaces (once
    // its content is written: until then it is 0600); without one, 0644
    // less the umask as above.
    bool keepMode = false;
};

// writeFileAtomically with the temporary file beside the target, as
// `options` says.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const AtomicWriteOptions& options);

// One file of a batch for writeFilesAtomically; `ok` reports its outcome.
struct AtomicFileWrite {
    std::filesystem::path target;
    std::string_view content;
    bool ok = false;
};

// writeFileAtomically for many files at once, with one sync of the file
// system for the whole batch instead of one per file: every content goes to
// its temporary file, the file systems holding them are synced, then each is
// renamed over its target, and each target directory is synced once. A file
// that fails keeps its target untouched and leaves no temporary file; the
// others are not affected. A failed sync of a target directory marks its
// files as failed, although their targets are replaced already.
void writeFilesAtomically(std::vector<AtomicFileWrite>& files, const std::filesystem::path& tempDir = {});

// writeFilesAtomically without any sync: each content goes to its temporary
// file, which is renamed over its target at once. Nothing of it is durable
// until the caller has synced the file system (syncFileSystem) and the target
// directories (syncDirectory); a crash before that may leave any target old,
// missing or short. For files that count for nothing until then. Safe to
// call from several threads at once on different files.
void replaceFilesUnsynced(std::span<AtomicFileWrite> files, const std::filesystem::path& tempDir = {});

// Writes out everything cached for the file system that holds `path`, data
// and metadata; false on failure.
bool syncFileSystem(const std::filesystem::path& path);

// Makes the renames into the directory `dir` durable; false on failure.
bool syncDirectory(const std::filesystem::path& dir);

// For tests; set before any write.
struct AtomicFileTesting {
    // Called with each temporary file's descriptor right after the file is
    // made, before anything is written to it.
    static std::function<void(int)> tempFileCreated;
    // Stands in for fchmod when a temporary file is given its final mode
    // (a file system that refuses modes: -1).
    static std::function<int(int, unsigned)> changeMode;
};

} // namespace Vennick
