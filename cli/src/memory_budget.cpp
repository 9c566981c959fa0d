// The run's memory budget, from -S or from what the system allows.
#include "memory_budget.hpp"

#include <algorithm>

namespace pairsift::cli {

std::uint64_t memoryBudget(const std::optional<MemorySize>& asked, const MemoryLimits& limits) {
    // Without a figure from the system, a modest machine's.
    const std::uint64_t physical = limits.physical > 0 ? limits.physical : std::uint64_t{4} << 30;
    if (asked) {
        return asked->percent ? physical / 100 * asked->amount : asked->amount;
    }
    const std::uint64_t least = limits.limit > 0 ? std::min(physical, limits.limit) : physical;
    return least / 2;
}

unsigned workersWithinAddressSpace(unsigned workers, std::uint64_t need, std::uint64_t spaceLeft) noexcept {
    return need > spaceLeft / 2 ? 1U : workers;
}

}  // namespace pairsift::cli
