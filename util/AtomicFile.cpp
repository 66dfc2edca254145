#include "util/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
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

std::filesystem::path tempDirFor(const std::filesystem::path& target, const std::filesystem::path& tempDir) {
    std::filesystem::path dir = tempDir.empty() ? target.parent_path() : tempDir;
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// "<dir>/.<name>.tmp-XXXXXX" for mkstemp. Built by appending: g++ 12 gives a
// false -Wrestrict warning for "." + name at -O3.
std::string tempPattern(const std::filesystem::path& dir, const std::filesystem::path& target) {
    std::string name(1, '.');
    name += target.filename().string();
    name += ".tmp-XXXXXX";
    return (dir / name).string();
}

} // namespace

void writeFilesAtomically(std::vector<AtomicFileWrite>& files, const std::filesystem::path& tempDir) {
    std::vector<std::string> temps(files.size());
    std::set<std::filesystem::path> dirs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        AtomicFileWrite& f = files[i];
        f.ok = false;
        const std::filesystem::path dir = tempDirFor(f.target, tempDir);
        std::string pattern = tempPattern(dir, f.target);
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            continue;
        }
        bool ok = writeAll(fd, f.content);
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(pattern.c_str());
            continue;
        }
        temps[i] = std::move(pattern);
        dirs.insert(dir);
        f.ok = true;
    }
    // The data must be on disk before any rename can be.
    std::set<std::filesystem::path> unsynced;
    for (const auto& dir : dirs) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::syncfs(fd) != 0) {
            unsynced.insert(dir);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        AtomicFileWrite& f = files[i];
        if (!f.ok) {
            continue;
        }
        const bool synced = unsynced.count(tempDirFor(f.target, tempDir)) == 0;
        std::error_code ec;
        if (synced) {
            std::filesystem::rename(temps[i], f.target, ec);
        }
        f.ok = synced && !ec;
        if (!f.ok) {
            ::unlink(temps[i].c_str());
        }
    }
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempDir) {
    std::filesystem::path dir = tempDir.empty() ? target.parent_path() : tempDir;
    if (dir.empty()) {
        dir = ".";
    }
    std::string pattern = tempPattern(dir, target);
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
