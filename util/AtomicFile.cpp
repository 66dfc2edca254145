#include "util/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Vennick {

std::function<void(int)> AtomicFileTesting::tempFileCreated;
std::function<int(int, unsigned)> AtomicFileTesting::changeMode;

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

std::filesystem::path directoryOf(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// Creates "<dir>/.<name>.tmp-<random>" exclusively, with mode 0600, and
// returns its descriptor, or -1 with errno set. Its final mode comes once
// its content is written, so that no other user can open a file that is to
// be private while it is written. Built by appending: g++ 12 gives a false
// -Wrestrict warning for "." + name at -O3.
int createTempFile(const std::filesystem::path& dir, const std::filesystem::path& target, std::string& path) {
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name(1, '.');
    name += target.filename().string();
    name += ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = name;
        for (int i = 0; i < 12; ++i) {
            candidate += letters[random() % (sizeof letters - 1)];
        }
        path = (dir / candidate).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (AtomicFileTesting::tempFileCreated) {
                AtomicFileTesting::tempFileCreated(fd);
            }
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// The umask from the kernel's status of the process, as umask() would
// change it for a moment for every thread; nothing when that cannot be read.
std::optional<::mode_t> umaskFromStatus() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[4096];
    std::size_t size = 0;
    for (ssize_t got;
         size < sizeof text - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view status(text, size);
    const std::size_t at = status.find("\nUmask:\t");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    ::mode_t mask = 0;
    for (std::size_t i = at + 8; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i) {
        mask = mask * 8 + static_cast<::mode_t>(status[i] - '0');
    }
    return mask;
}

// The umask the process started with, for when its status cannot be read
// later (out of descriptors, /proc gone in a changed root). Without the
// status even at start, umask() itself: no other thread runs yet then.
::mode_t umaskAtStart() {
    static const ::mode_t mask = [] {
        if (const std::optional<::mode_t> read = umaskFromStatus()) {
            return *read;
        }
        const ::mode_t current = ::umask(077);
        ::umask(current);
        return current;
    }();
    return mask;
}

// Taken before main, while the process has one thread.
[[maybe_unused]] const ::mode_t startUmask = umaskAtStart();

// The mode of a new file that keeps no other: 0644 less the umask, read anew
// each time, as the process may change it.
::mode_t defaultFileMode() {
    return 0644 & ~umaskFromStatus().value_or(umaskAtStart());
}

// The temporary file's final mode, once its content is written. A file
// system that forces its own modes (a FAT or SMB mount) may refuse it; the
// file then keeps the 0600 it was made with, never more open than asked, and
// the write goes on, whatever the call returns.
void setFinalMode(int fd, ::mode_t mode) {
    if (AtomicFileTesting::changeMode) {
        AtomicFileTesting::changeMode(fd, mode);
    } else {
        ::fchmod(fd, mode);
    }
}

// The file a chain of symbolic links starting at `path` ends at (`path`
// itself when it is no link); nothing for a loop or an unreadable link.
std::optional<std::filesystem::path> linkEnd(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        if (!std::filesystem::is_symlink(status)) {
            return path;
        }
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec) {
            return std::nullopt;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::nullopt;
}

} // namespace

bool syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

// The content into a new temporary file in `dir`, given `mode`, then
// renamed over `target`.
bool writeReplacing(const std::filesystem::path& target, std::string_view content,
                    const std::filesystem::path& dir, const AtomicWriteOptions& options, ::mode_t mode) {
    std::string temp;
    int fd = createTempFile(dir, target, temp);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, content);
    if (ok) {
        setFinalMode(fd, mode);
        ok = !options.sync || ::fsync(fd) == 0;
    }
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return !options.sync || syncDirectory(directoryOf(target));
}

} // namespace

bool syncFileSystem(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

void replaceFilesUnsynced(std::span<AtomicFileWrite> files, const std::filesystem::path& tempDir) {
    const AtomicWriteOptions unsynced{.sync = false};
    // Read once: it costs about a third of a small file's write.
    const ::mode_t mode = defaultFileMode();
    for (AtomicFileWrite& f : files) {
        f.ok = writeReplacing(f.target, f.content, tempDirFor(f.target, tempDir), unsynced, mode);
    }
}

void writeFilesAtomically(std::vector<AtomicFileWrite>& files, const std::filesystem::path& tempDir) {
    std::vector<std::string> temps(files.size());
    std::set<std::filesystem::path> dirs;
    const ::mode_t mode = defaultFileMode();
    for (std::size_t i = 0; i < files.size(); ++i) {
        AtomicFileWrite& f = files[i];
        f.ok = false;
        const std::filesystem::path dir = tempDirFor(f.target, tempDir);
        std::string temp;
        int fd = createTempFile(dir, f.target, temp);
        if (fd < 0) {
            continue;
        }
        bool ok = writeAll(fd, f.content);
        if (ok) {
            setFinalMode(fd, mode);
        }
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(temp.c_str());
            continue;
        }
        temps[i] = std::move(temp);
        dirs.insert(dir);
        f.ok = true;
    }
    // The data must be on disk before any rename can be.
    std::set<std::filesystem::path> unsynced;
    for (const auto& dir : dirs) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            unsynced.insert(dir);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    std::set<std::filesystem::path> targetDirs;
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
        } else {
            targetDirs.insert(directoryOf(f.target));
        }
    }
    // The renames themselves, once per directory for the whole batch. A file
    // whose directory cannot be synced counts as not written (its target may
    // already be replaced), so that its owner writes it again.
    for (const auto& dir : targetDirs) {
        if (syncDirectory(dir)) {
            continue;
        }
        for (AtomicFileWrite& f : files) {
            if (f.ok && directoryOf(f.target) == dir) {
                f.ok = false;
            }
        }
    }
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempDir) {
    return writeReplacing(target, content, tempDirFor(target, tempDir), AtomicWriteOptions{},
                          defaultFileMode());
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const AtomicWriteOptions& options) {
    std::filesystem::path file = target;
    if (options.followLink) {
        const std::optional<std::filesystem::path> end = linkEnd(target);
        if (!end) {
            return false;
        }
        file = *end;
    }
    std::optional<::mode_t> mode;
    if (options.keepMode) {
        struct ::stat status {};
        if (::stat(file.c_str(), &status) == 0) {
            mode = status.st_mode & 07777;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    return writeReplacing(file, content, tempDirFor(file, {}), options, mode ? *mode : defaultFileMode());
}

} // namespace Vennick
