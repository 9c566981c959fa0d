// Tallying two lists by case-folded key and sorting them into three groups.
#pragma once

#include "pairsift/comparison_types.hpp"
#include "pairsift/entry_forms.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift {

// From the system's random source; if that fails, from the clock and an
// address: never an error.
[[nodiscard]] HashKey randomHashKey() noexcept;

// One entry per distinct key, in the order the keys were first met. Costs
// O(bytes + n log n) for n lines whatever the keys: when the hash table's
// probes grow past a bound, the tally is finished by sorting instead.
[[nodiscard]] TallyEntries tallyLists(const LineList& list1, const LineList& list2);
[[nodiscard]] TallyEntries tallyLists(const LineList& list1, const LineList& list2, const HashKey& key);

// The same entries in ascending folded order, the report's order within
// each of its groups; for writers of other forms than the report's.
[[nodiscard]] TallyEntries sortedByKey(const TallyEntries& entries);

// Throws LimitError for lists past the engine's limits (limit_error.hpp),
// std::bad_alloc when memory runs out.
[[nodiscard]] ListComparison compareLists(const LineList& list1, const LineList& list2);
// The lines take `form`; each is followed by `lineEnd` in its group's bytes,
// so that a writer with that line end sends a group whole.
[[nodiscard]] ListComparison compareLists(const LineList& list1, const LineList& list2, const HashKey& key,
                                          LineForm form = LineForm::report, std::string_view lineEnd = {});

}  // namespace pairsift
