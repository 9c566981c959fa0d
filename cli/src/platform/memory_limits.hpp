// What the system lets this process have in memory.
#pragma once

#include <cstdint>

namespace pairsift::cli {

// Physical memory, and the cgroup's limit on this process, in bytes; the
// limit is 0 where none is set. RLIMIT_AS and RLIMIT_DATA are left out for
// now: under them the run's peak varies with the partitions' balance.
struct MemoryLimits {
    std::uint64_t physical = 0;
    std::uint64_t limit = 0;
};
[[nodiscard]] MemoryLimits memoryLimits();

// The address space this process may still map under its limit (ulimit -v,
// RLIMIT_AS), or UINT64_MAX where none is set.
[[nodiscard]] std::uint64_t addressSpaceLeft() noexcept;

}  // namespace pairsift::cli
