// One entry of the tally: a distinct key, as first met, with its counts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pairsift/large_allocator.hpp"

namespace pairsift {

struct TallyEntry {
    // The first form met, List 1 read before List 2; points into the lists
    // that were tallied, so they must outlive the entry.
    std::string_view display;
    std::int32_t count1 = 0;
    std::int32_t count2 = 0;
};

using TallyEntries = std::vector<TallyEntry, LargeAllocator<TallyEntry>>;

}  // namespace pairsift
