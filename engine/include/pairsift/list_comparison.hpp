// Tallying two lists by case-folded key and sorting them into three groups.
#pragma once

#include <array>
#include <utility>

#include "pairsift/entry_forms.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/line_list.hpp"
#include "pairsift/tally_entry.hpp"

namespace pairsift {

// Finished report lines, each group in ascending folded order.
struct ListComparison {
    LineList common;
    LineList onlyInList1;
    LineList onlyInList2;
};

inline constexpr std::array<Group, 3> allGroups = {commonGroup, listOneGroup, listTwoGroup};

// A group's lines by its number.
[[nodiscard]] inline const LineList& linesOf(const ListComparison& comparison, Group group) noexcept {
    return group == commonGroup    ? comparison.common
           : group == listOneGroup ? comparison.onlyInList1
                                   : comparison.onlyInList2;
}
[[nodiscard]] inline LineList& linesOf(ListComparison& comparison, Group group) noexcept {
    return const_cast<LineList&>(linesOf(std::as_const(comparison), group));
}

// One entry per distinct key, in the order the keys were first met. Costs
// O(bytes + n log n) for n lines whatever the keys: when the hash table's
// probes grow past a bound, the tally is finished by sorting instead.
[[nodiscard]] TallyEntries tallyLists(const LineList& list1, const LineList& list2,
                                      const HashKey& key = randomHashKey());

// The tally's hash of a line under `key`: equal for lines equal but for
// case.
[[nodiscard]] std::uint64_t hashOfKey(std::string_view line, const HashKey& key);

// The tally's entries in ascending folded order: for a caller that merges
// tallies of disjoint keys into one report.
[[nodiscard]] TallyEntries sortedTally(const LineList& list1, const LineList& list2,
                                       const HashKey& key = randomHashKey());

// The report lines of a finished tally (tallyLists): the keys sorted, each
// entry laid out in its group, in `form`, each line followed by `lineEnd`;
// each group keeps an index of its lines or not, as `index` says.
[[nodiscard]] ListComparison layOutTally(const TallyEntries& entries, LineForm form, std::string_view lineEnd,
                                         LineIndex index = LineIndex::kept);

// Throws LimitError for lists past the engine's limits (limit_error.hpp),
// std::bad_alloc when memory runs out.
// The lines take `form`; each is followed by `lineEnd` in its group's bytes,
// so that a writer with that line end sends a group whole.
[[nodiscard]] ListComparison compareLists(const LineList& list1, const LineList& list2,
                                          const HashKey& key = randomHashKey(), LineForm form = LineForm::report,
                                          std::string_view lineEnd = {});
// The same for lists that the comparison may consume: their index of lines
// goes as soon as the tally is done, and only their bytes stay until the
// report is laid out.
[[nodiscard]] ListComparison compareLists(LineList&& list1, LineList&& list2, const HashKey& key = randomHashKey(),
                                          LineForm form = LineForm::report, std::string_view lineEnd = {},
                                          LineIndex index = LineIndex::kept);

}  // namespace pairsift
