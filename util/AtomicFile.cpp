#include "util/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Vennick {

namespace {

bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempDir) {
    std::filesystem::path dir = tempDir.empty() ? target.parent_path() : tempDir;
    if (dir.empty()) {
        dir = ".";
    }
    std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(pattern, target, ec);
        ok = !ec;
    }
    if (!ok) {
        ::unlink(pattern.c_str());
    }
    return ok;
}

} // namespace Vennick
