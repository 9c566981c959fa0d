// The forms an entry line can take: the report's, a TSV record, or the
// entry alone. The report's banners go only with the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pairsift/report_layout.hpp"
#include "pairsift/tally_entry.hpp"

namespace pairsift {

enum class LineForm {
    report,  // counts in columns, then the entry: the plugin's lines
    tsv,     // SECTION TAB COUNT1 TAB COUNT2 TAB ENTRY, the entry escaped
    entry,   // the entry as first written, nothing else
};

// The report's three groups, in its order, as TSV names them.
inline constexpr std::array<std::string_view, 3> sectionNames = {"common", "list1", "list2"};

// The entry with a backslash, TAB, LF and CR written as \\, \t, \n and \r,
// so that a TSV field holds any entry and reads back exactly.
void appendTsvEscaped(std::string& out, std::string_view entry);

// One TSV record, without its line end.
void appendTsvEntry(std::string& out, std::string_view section, std::int32_t count1, std::int32_t count2,
                    std::string_view entry);

// The report's groups, in its order; an index into sectionNames.
enum Group : std::size_t { commonGroup = 0, listOneGroup = 1, listTwoGroup = 2 };

[[nodiscard]] inline Group groupOf(const TallyEntry& entry) noexcept {
    return entry.count2 == 0 ? listOneGroup : (entry.count1 == 0 ? listTwoGroup : commonGroup);
}

// The banner that heads a group of `count` entries in the report.
[[nodiscard]] inline std::string formatGroupHeader(Group group, std::uint64_t count, std::string_view lineEnd) {
    return group == commonGroup ? formatCommonHeader(count, lineEnd)
                                : formatListHeader(group == listOneGroup ? listOneTitle : listTwoTitle, count, lineEnd);
}

// The report's line of one entry in its group, written at `out`, which has
// room for entryFieldsMost bytes and the entry's; returns where it ends.
inline char* writeReportLine(char* out, Group group, const TallyEntry& entry) noexcept {
    return group == commonGroup
               ? writeCommonEntry(out, entry.count1, entry.count2, entry.display)
               : writeSingleEntry(out, group == listOneGroup ? entry.count1 : entry.count2, entry.display);
}

// The line of one entry in `form`, without its line end.
inline void appendEntryLine(std::string& line, LineForm form, Group group, const TallyEntry& entry) {
    switch (form) {
        case LineForm::report:
            appendWritten(line, entryFieldsMost + entry.display.size(),
                          [&](char* at) { return writeReportLine(at, group, entry); });
            break;
        case LineForm::tsv:
            appendTsvEntry(line, sectionNames[group], entry.count1, entry.count2, entry.display);
            break;
        default:
            line.append(entry.display);
            break;
    }
}

}  // namespace pairsift
