// One entry of the tally: a distinct key, as first met, with its counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "pairsift/chunked_array.hpp"

namespace pairsift {

struct TallyEntry {
    // The first form met, List 1 read before List 2; points into the lists
    // that were tallied, so they must outlive the entry.
    std::string_view display;
    std::int32_t count1 = 0;
    std::int32_t count2 = 0;
};

// In chunks: the tally cannot know how many keys it will find, and room
// for one entry a line holds more than a document with repeats ever uses.
using TallyEntries = ChunkedArray<TallyEntry>;

}  // namespace pairsift
