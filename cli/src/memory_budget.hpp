// How much memory a run may take before it compares out of core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "platform/memory_limits.hpp"

namespace pairsift::cli {

// The budget -S gave, or half of the least of physical memory and the limits.
[[nodiscard]] std::uint64_t memoryBudget(const std::optional<MemorySize>& asked, const MemoryLimits& limits);

// Workers for an in-memory run estimated to need `need` bytes with one
// worker. A threaded try that runs out of address space leaves some of it
// behind (glibc keeps the threads' stacks), so that the try with fewer
// workers may fail where one worker alone would not: where less than twice
// the estimate is left, the run starts with one worker.
[[nodiscard]] unsigned workersWithinAddressSpace(unsigned workers, std::uint64_t need,
                                                 std::uint64_t spaceLeft) noexcept;

}  // namespace pairsift::cli
