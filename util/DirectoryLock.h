#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Vennick {

// An exclusive lock on a directory, held through a lock file inside it
// (flock) for as long as the object lives. The system lets go of it when the
// process ends, however it ends, so a crash leaves no stale lock; the lock
// file itself stays and is reused.
class DirectoryLock {
public:
    // Takes the lock, creating `dir` (not its parents) and the lock file when
    // they are missing; an existing lock file is opened, never changed.
    // Nothing when another process holds the lock. Throws
    // std::filesystem::filesystem_error or std::system_error when the
    // directory or the file cannot be made or the lock cannot be asked for.
    static std::optional<DirectoryLock> tryLock(const std::filesystem::path& dir,
                                                const std::string& fileName);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

private:
    explicit DirectoryLock(int fd) : fd(fd) {}

    int fd = -1;
};

} // namespace Vennick
