// The tally of a partition that cutting cannot shrink (a key repeated many
// times), a block of its records at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "out_of_core/partition_files.hpp"
#include "pairsift/hash_key.hpp"
#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

// An entry that owns its display, for a tally kept across blocks.
struct HeldEntry {
    std::string display;
    std::int64_t count1 = 0;
    std::int64_t count2 = 0;
};

// Each block tallied by the engine and merged into the entries so far,
// which hold each key once. In folded order, with the display first met,
// List 1 before List 2. Throws LimitError past a count the report can show.
[[nodiscard]] std::vector<HeldEntry> streamedTally(const TemporaryFolder& folder, const Part& part,
                                                   std::size_t blockSize, const HashKey& key);

}  // namespace pairsift::cli
