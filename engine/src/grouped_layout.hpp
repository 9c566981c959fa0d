// Report lines for entries already in key order, into their three groups.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pairsift/entry_forms.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/report_layout.hpp"
#include "pairsift/tally_entry.hpp"
#include "prefetch.hpp"

namespace pairsift::detail {

// What a line adds to its entry's bytes, to reserve: exact for the report's
// while counts have two digits, a fair guess for TSV.
inline std::size_t fieldsOf(LineForm form, Group group) noexcept {
    switch (form) {
        case LineForm::report:
            return group == commonGroup ? commonEntryFields : singleEntryFields;
        case LineForm::tsv:
            return sectionNames[group].size() + 5;
        default:
            return 0;
    }
}

// The lines and bytes of each group, to reserve. Any order of the entries
// gives the same sizes: entryAt(i), i from 0 to count - 1, may walk them in
// the order they lie in memory.
struct GroupSizes {
    std::array<std::size_t, 3> lines{};
    std::array<std::size_t, 3> bytes{};
};

inline void addToSizes(GroupSizes& sizes, const TallyEntry& entry, std::string_view lineEnd, LineForm form) noexcept {
    const Group group = groupOf(entry);
    ++sizes.lines[group];
    sizes.bytes[group] += entry.display.size() + fieldsOf(form, group) + lineEnd.size();
}

template <typename EntryAt>
[[nodiscard]] GroupSizes sizeGroups(std::size_t count, EntryAt entryAt, std::string_view lineEnd, LineForm form) {
    GroupSizes sizes;
    for (std::size_t i = 0; i < count; ++i) {
        addToSizes(sizes, entryAt(i), lineEnd, form);
    }
    return sizes;
}

// Walking entries in key order jumps around memory: for the walk at the
// i-th of `count` entries, asks for each entry, then its bytes, a few steps
// ahead. entryAt(i) is a reference to the i-th.
template <typename EntryAt>
auto fetchEntriesAhead(std::size_t count, const EntryAt& entryAt) {
    return [count, &entryAt](std::size_t i) {
        constexpr std::size_t displayAhead = 8;
        if (i + entriesAhead < count) {
            prefetchBoth(&entryAt(i + entriesAhead), sizeof(TallyEntry));
        }
        if (i + displayAhead < count) {
            const std::string_view display = entryAt(i + displayAhead).display;
            prefetchBoth(display.data(), display.size());
        }
    };
}

// entryAt(i), i from 0 to count - 1, is the i-th entry in key order, and
// `sizes` what sizeGroups gave for the same entries; fetchAhead(i) is called
// before the i-th is laid out (fetchEntriesAhead). Each line is followed
// by `lineEnd` in its group's bytes (LineList::textWithEnds); each group
// keeps an index of its lines or not, as `index` says.
template <typename EntryAt, typename FetchAhead>
[[nodiscard]] ListComparison layOutGroups(const GroupSizes& sizes, std::size_t count, EntryAt entryAt,
                                          const FetchAhead& fetchAhead, std::string_view lineEnd = {},
                                          LineForm form = LineForm::report, LineIndex index = LineIndex::kept) {
    ListComparison result{LineList(index), LineList(index), LineList(index)};
    std::array<LineList*, 3> groups = {&result.common, &result.onlyInList1, &result.onlyInList2};
    for (std::size_t group = 0; group < groups.size(); ++group) {
        // A line is laid out in room for the most it can take.
        groups[group]->reserve(sizes.lines[group], sizes.bytes[group] + entryFieldsMost);
    }

    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        fetchAhead(i);
        const TallyEntry& entry = entryAt(i);
        const Group group = groupOf(entry);
        if (form == LineForm::entry) {
            groups[group]->push_back(entry.display, lineEnd);
            continue;
        }
        if (form == LineForm::report) {
            groups[group]->push_back_written(entryFieldsMost + entry.display.size(), lineEnd,
                                             [&](char* at) { return writeReportLine(at, group, entry); });
            continue;
        }
        line.clear();
        appendEntryLine(line, form, group, entry);
        groups[group]->push_back(line, lineEnd);
    }
    return result;
}

}  // namespace pairsift::detail
