/*
 * Ties an exclusive flock on a lock file to an object's lifetime: tryLock opens or creates the
 * file, asks for the lock without waiting, and wraps the descriptor. Moves hand the descriptor
 * over and leave -1 behind; closing it releases the lock.
 */
#include "util/DirectoryLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Vennick {

std::optional<DirectoryLock> DirectoryLock::tryLock(const std::filesystem::path& dir,
                                                    const std::string& fileName) {
    // An existing directory is no error here; a missing parent makes this throw.
    std::filesystem::create_directory(dir);
    const std::filesystem::path path = dir / fileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which yields nothing;
    // EINTR just retries.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), "cannot lock " + path.string());
    }
    return DirectoryLock(fd);
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        // The lock this object held is released before it takes over the other's.
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

DirectoryLock::~DirectoryLock() {
    // Closing the only descriptor of the file releases the lock.
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace Vennick
