#pragma once

// How much memory this process can have: the machine's physical memory, or
// its control group's memory limit where a smaller one is set (a container,
// a systemd slice). Linux only; both are read from the system as they are.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Vennick {

// The smaller of the physical memory and the control-group limit; 0 when
// neither can be read.
std::uint64_t machineMemoryBytes();

// sysconf's physical pages times the page size; 0 when unknown.
std::uint64_t physicalMemoryBytes();

// The lowest memory limit set on the process's control group or one above
// it, from `procSelfCgroup` (the text of /proc/self/cgroup) and the limit
// files below `cgroupRoot` (/sys/fs/cgroup): "memory.max" of the unified
// hierarchy, "memory/…/memory.limit_in_bytes" of the older one. Nothing when
// no limit is set or none can be read.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& procSelfCgroup,
                                               const std::filesystem::path& cgroupRoot);

} // namespace Vennick
