// The forms an entry line can take: the report's, a TSV record, or the
// entry alone. The report's banners go only with the first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace pairsift
