// The memory limit of the process's control group, read from a tree laid
// out as the system lays out /proc/self/cgroup and /sys/fs/cgroup.

#include "util/MachineMemory.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Mossgrid::Test::TempDir;

// One fake cgroup layout: the text of /proc/self/cgroup, the files to create under a temporary
// root, and the expected limit.
struct Case {
    const char* name;
    // Lines of the form "id:controllers:path"; "0::" marks the unified hierarchy, and a line
    // naming memory marks the older one, whose files lie under memory/.
    const char* procSelfCgroup;
    // Limit files below the cgroup root, and their text.
    std::vector<std::pair<std::string, std::string>> files;
    // nullopt when no readable numeric limit is found.
    std::optional<std::uint64_t> limit;
};

// The result is the smallest number found on the group or any ancestor. In the older layout, the
// parent's huge value loses to the child's 6442450944. "max", missing files, unreadable text, a
// path climbing out with "..", and an empty cgroup text all yield nothing.
TEST(MachineMemory, TheLowestLimitOnTheGroupOrAGroupAboveIt) {
    const Case cases[] = {
        {"unified, on the group",
         "0::/user.slice/game.scope\n",
         {{"user.slice/game.scope/memory.max", "4294967296\n"}, {"user.slice/memory.max", "max\n"}},
         4294967296},
        {"unified, on a parent only",
         "0::/user.slice/game.scope\n",
         {{"user.slice/game.scope/memory.max", "max\n"}, {"user.slice/memory.max", "2147483648\n"}},
         2147483648},
        {"unified, the lower of two",
         "0::/a/b\n",
         {{"a/memory.max", "1073741824\n"}, {"a/b/memory.max", "3221225472\n"}},
         1073741824},
        {"unified in a container, at its root", "0::/\n", {{"memory.max", "8589934592\n"}}, 8589934592},
        {"unified, no limit", "0::/a\n", {{"a/memory.max", "max\n"}}, std::nullopt},
        {"older hierarchy, memory among others",
         "12:pids:/\n4:memory:/process_api/abc\n0::/\n",
         {{"memory/process_api/abc/memory.limit_in_bytes", "6442450944\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         6442450944},
        {"older hierarchy, joint controllers",
         "3:cpu,memory:/job\n",
         {{"memory/job/memory.limit_in_bytes", "536870912"}},
         536870912},
        {"hybrid, the unified part below unified/",
         "0::/job\n",
         {{"unified/job/memory.max", "1610612736\n"}},
         1610612736},
        {"no files", "0::/a\n4:memory:/a\n", {}, std::nullopt},
        {"unreadable text", "0::/a\n", {{"a/memory.max", "lots\n"}}, std::nullopt},
        {"a path that climbs out is not followed",
         "0::/../../etc\n",
         {{"memory.max", "max\n"}},
         std::nullopt},
        {"no cgroup file", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so no case sees another's files.
        TempDir root;
        for (const auto& [file, text] : c.files) {
            // Limit files sit in nested group directories, which must exist first.
            std::filesystem::create_directories((root.path() / file).parent_path());
            TempDir::writeFile(root.path() / file, text);
        }
        // The cgroup text is passed in, and the temporary root takes the place of the system's
        // cgroup mount point.
        EXPECT_EQ(Vennick::cgroupMemoryLimit(c.procSelfCgroup, root.path()), c.limit) << c.name;
    }
}

// Only bounds can be checked on a real machine: the memory reported is positive and never above
// physical memory.
TEST(MachineMemory, TheMachineHasSomeAndNoMoreThanItsPhysicalMemory) {
    const std::uint64_t physical = Vennick::physicalMemoryBytes();
    EXPECT_GT(physical, 0u);
    EXPECT_GT(Vennick::machineMemoryBytes(), 0u);
    EXPECT_LE(Vennick::machineMemoryBytes(), physical);
}

} // namespace
