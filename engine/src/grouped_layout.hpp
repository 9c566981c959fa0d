// Report lines for entries already in key order, into their three groups.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pairsift/comparison_types.hpp"
#include "pairsift/report_layout.hpp"
#include "prefetch.hpp"

namespace pairsift::detail {

enum Group : std::size_t { commonGroup = 0, listOneGroup = 1, listTwoGroup = 2 };

inline Group groupOf(const TallyEntry& entry) noexcept {
    return entry.count2 == 0 ? listOneGroup : (entry.count1 == 0 ? listTwoGroup : commonGroup);
}

// entryAt(i), i from 0 to count - 1, is the i-th entry in key order. Each
// line is followed by `lineEnd` in its group's bytes (LineList::textWithEnds).
template <typename EntryAt>
[[nodiscard]] ListComparison layOutGroups(std::size_t count, EntryAt entryAt, std::string_view lineEnd = {}) {
    std::array<std::size_t, 3> lines{};
    std::array<std::size_t, 3> bytes{};
    for (std::size_t i = 0; i < count; ++i) {
        const TallyEntry& entry = entryAt(i);
        const Group group = groupOf(entry);
        ++lines[group];
        bytes[group] +=
            entry.display.size() + (group == commonGroup ? commonEntryFields : singleEntryFields) + lineEnd.size();
    }
    ListComparison result;
    result.common.reserve(lines[commonGroup], bytes[commonGroup]);
    result.onlyInList1.reserve(lines[listOneGroup], bytes[listOneGroup]);
    result.onlyInList2.reserve(lines[listTwoGroup], bytes[listTwoGroup]);

    // Walking the entries in key order jumps around memory: prefetch each
    // entry, then its bytes, a few steps ahead.
    constexpr std::size_t entryAhead = 16;
    constexpr std::size_t displayAhead = 8;
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + entryAhead < count) {
            prefetch(&entryAt(i + entryAhead));
        }
        if (i + displayAhead < count) {
            prefetch(entryAt(i + displayAhead).display.data());
        }
        const TallyEntry& entry = entryAt(i);
        line.clear();
        switch (groupOf(entry)) {
            case commonGroup:
                appendCommonEntry(line, entry.count1, entry.count2, entry.display);
                result.common.push_back(line, lineEnd);
                break;
            case listOneGroup:
                appendSingleEntry(line, entry.count1, entry.display);
                result.onlyInList1.push_back(line, lineEnd);
                break;
            default:
                appendSingleEntry(line, entry.count2, entry.display);
                result.onlyInList2.push_back(line, lineEnd);
                break;
        }
    }
    return result;
}

}  // namespace pairsift::detail
