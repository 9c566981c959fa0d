// How much memory a run may take before it compares out of core.
#pragma once

#include <cstdint>
#include <optional>

#include "options.hpp"

namespace pairsift::cli {

// Physical memory, and the least of the limits on this process (its cgroup,
// RLIMIT_AS and RLIMIT_DATA), in bytes; the limit is 0 where none is set.
struct MemoryLimits {
    std::uint64_t physical = 0;
    std::uint64_t limit = 0;
};
[[nodiscard]] MemoryLimits memoryLimits();

// The budget -S gave, or half of the least of physical memory and the limits.
[[nodiscard]] std::uint64_t memoryBudget(const std::optional<MemorySize>& asked, const MemoryLimits& limits);

}  // namespace pairsift::cli
