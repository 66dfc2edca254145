#include "util/FileSystemSync.h"

#include <fcntl.h>
#include <unistd.h>

namespace Vennick {

FileSystemSync::FileSystemSync(const std::filesystem::path& dir)
    : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileSystemSync::~FileSystemSync() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool FileSystemSync::sync() {
    // Both calls run, so that an error of either is taken now.
    const bool fileSystem = fd >= 0 && ::syncfs(fd) == 0;
    const bool directory = fd >= 0 && ::fsync(fd) == 0;
    return fileSystem && directory;
}

} // namespace Vennick
