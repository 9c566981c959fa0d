// The records of a comparison: tally entries, the hash's key, the report's
// three groups of lines.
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

// The secret of the tally's hash, so that no document can be made in advance
// whose keys all collide. A run draws a fresh one unless it is given one.
struct HashKey {
    std::uint64_t secret0 = 0;
    std::uint64_t secret1 = 0;
    // For tests only: a hash to use instead of the keyed one, such as a
    // constant, to drive the table into its worst case. It must give equal
    // hashes to texts equal but for case.
    std::uint64_t (*replacement)(std::string_view text) = nullptr;
};

// Finished report lines, each group in ascending folded order.
struct ListComparison {
    LineList common;
    LineList onlyInList1;
    LineList onlyInList2;
};

}  // namespace pairsift
