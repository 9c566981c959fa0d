// Tallying two lists by case-folded key and sorting them into three groups.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pairsift/large_allocator.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift {

struct TallyEntry {
    // The first form met, List 1 read before List 2; points into the lists
    // that were tallied, so they must outlive the entry.
    std::string_view display;
    std::int32_t count1 = 0;
    std::int32_t count2 = 0;
};

using TallyEntries = std::vector<TallyEntry, LargeAllocator<TallyEntry>>;

// One entry per distinct key, in the order the keys were first met.
[[nodiscard]] TallyEntries tallyLists(const LineList& list1, const LineList& list2);

// Finished report lines, each group in ascending folded order.
struct ListComparison {
    LineList common;
    LineList onlyInList1;
    LineList onlyInList2;
};

// Throws std::overflow_error when an entry occurs more often in one list
// than a signed 32-bit count holds.
[[nodiscard]] ListComparison compareLists(const LineList& list1, const LineList& list2);

}  // namespace pairsift
