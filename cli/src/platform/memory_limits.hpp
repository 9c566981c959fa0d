// What the system lets this process have in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pairsift::cli {

// Physical memory, and the cgroup's limit on this process, in bytes; the
// limit is 0 where none is set. RLIMIT_AS and RLIMIT_DATA are left out for
// now: under them the run's peak varies with the partitions' balance.
struct MemoryLimits {
    std::uint64_t physical = 0;
    std::uint64_t limit = 0;
};
[[nodiscard]] MemoryLimits memoryLimits();

// The cgroup files that may hold a memory limit on this process, given
// what /proc/self/cgroup says ("0::PATH" for v2, "N:...memory...:PATH" for
// v1): its own cgroup's and every one's above it, up to the root, whose
// files are the only ones inside a container's namespace.
[[nodiscard]] std::vector<std::string> cgroupLimitFiles(std::string_view procSelfCgroup);

// The address space this process may still map under its limit (ulimit -v,
// RLIMIT_AS), or UINT64_MAX where none is set.
[[nodiscard]] std::uint64_t addressSpaceLeft() noexcept;

}  // namespace pairsift::cli
