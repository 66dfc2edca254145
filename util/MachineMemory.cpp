/*
 * Works out how much memory this process may use: the physical page count times the page size from
 * sysconf, capped by the lowest control-group memory limit found. cgroupMemoryLimit splits the
 * text of /proc/self/cgroup into lines. For the unified hierarchy, or for a line naming the older
 * memory controller, it reads the limit file in every directory from that hierarchy's root down to
 * the process's group and keeps the smallest value. A file that is missing, unreadable or holds
 * "max" adds nothing, so an absent hierarchy just yields no limit.
 */
#include "util/MachineMemory.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace Vennick {

namespace {

// A file that cannot be opened inserts no characters, so the result is an empty string, which
// readLimit rejects as no limit.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A limit file's number; "max" (no limit) and anything unreadable are none.
std::optional<std::uint64_t> readLimit(const std::filesystem::path& file) {
    std::string text = readText(file);
    // Trailing newlines and spaces are trimmed so that "536870912\n" parses whole instead of
    // failing the end test below.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "max" fails in from_chars, and "12abc" parses 12 but stops short of the end, so it is
    // rejected rather than read as 12.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The lowest limit in `fileName` from the group at `groupPath` up to the
// hierarchy's root `hierarchy`: a limit on a parent group binds its children.
std::optional<std::uint64_t> lowestLimitUp(const std::filesystem::path& hierarchy,
                                           const std::string& groupPath, const char* fileName) {
    std::optional<std::uint64_t> lowest;
    std::filesystem::path dir = hierarchy;
    const auto take = [&] {
        if (const auto limit = readLimit(dir / fileName)) {
            // The first readable limit sets the value; later ones can only lower it.
            lowest = lowest ? std::min(*lowest, *limit) : *limit;
        }
    };
    take();
    // relative_path drops the leading "/", so the group path is appended below the hierarchy
    // instead of replacing it: "/a/b" reads root, root/a and root/a/b in turn.
    for (const auto& part : std::filesystem::path(groupPath).relative_path()) {
        // The kernel writes these paths; a step up would leave the hierarchy.
        if (part == "..") {
            break;
        }
        dir /= part;
        take();
    }
    return lowest;
}

bool namesMemoryController(const std::string& controllers) {
    std::istringstream list(controllers);
    // The controller list is comma-separated, as in "cpu,memory", and only an exact "memory" entry
    // counts.
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "memory") {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& procSelfCgroup,
                                               const std::filesystem::path& cgroupRoot) {
    std::optional<std::uint64_t> lowest;
    const auto keep = [&](std::optional<std::uint64_t> limit) {
        if (limit) {
            lowest = lowest ? std::min(*lowest, *limit) : *limit;
        }
    };
    std::istringstream lines(procSelfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // "<id>:<controllers>:<path>"; the unified hierarchy has id 0 and no controllers.
        const std::size_t first = line.find(':');
        // A line with fewer than two colons is skipped; the path after the second colon keeps any
        // further colons.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            // Both the root and its "unified" subdirectory are tried; whichever holds no readable
            // limit contributes nothing.
            keep(lowestLimitUp(cgroupRoot, path, "memory.max"));
            keep(lowestLimitUp(cgroupRoot / "unified", path, "memory.max"));
        } else if (namesMemoryController(controllers)) {
            // The older hierarchy keeps its memory limits in its own "memory" directory under the
            // root, in a file with a different name.
            keep(lowestLimitUp(cgroupRoot / "memory", path, "memory.limit_in_bytes"));
        }
    }
    return lowest;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports an unknown value as -1, so any non-positive result means the size is
    // unknown.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t machineMemoryBytes() {
    const std::uint64_t physical = physicalMemoryBytes();
    const std::optional<std::uint64_t> limit =
        cgroupMemoryLimit(readText("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (!limit) {
        return physical;
    }
    // An unknown physical size leaves the limit alone. Otherwise the smaller value wins: 16 GiB of
    // memory with a 4 GiB limit gives 4 GiB, and a limit above physical memory gives the physical
    // size.
    return physical == 0 ? *limit : std::min(physical, *limit);
}

} // namespace Vennick
