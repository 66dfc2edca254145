#pragma once

#include <filesystem>

namespace Vennick {

// Syncs the file system that holds a directory, and the directory itself,
// through descriptors opened once, before the first write they must vouch
// for. Linux reports a failed writeback to each open descriptor once, and
// never to one opened after the failure: a sync through a fresh descriptor
// could pass over pages that were lost (and then marked clean) meanwhile.
class FileSystemSync {
public:
    // Opens the directory; a failure shows as a failing sync.
    explicit FileSystemSync(const std::filesystem::path& dir);
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;

    // True when everything written to the file system since the last call
    // (since construction, for the first) is on disk; false when any of it
    // may be lost, which this call then reports for good.
    bool sync();

private:
    int fd = -1;
};

} // namespace Vennick
