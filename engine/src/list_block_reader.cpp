// The lists of a text in memory, found in one pass over its bytes.
//
// Fast path, every platform: the lines are found by one scan of the text
// for its line ends, sixteen bytes at a time where the processor has SSE2,
// instead of one search per line.
#include "pairsift/list_block_reader.hpp"

#include "pairsift/document_lines.hpp"

namespace pairsift {

DocumentLists readDocumentLists(std::string_view text, LineBreaks breaks) {
    // The spans grow as the lines come: a count of the lines first would
    // cost a pass over the text, and growing moves their pages on Linux
    // instead of copying them (0.95 to 0.98 x the run with the count).
    DocumentLists lists;
    forEachListLine(text, breaks, [&](std::string_view line, ListOf owner) {
        (owner == ListOf::list1 ? lists.list1 : lists.list2).push_back_borrowed(line);
        return true;
    });
    return lists;
}

LineList nonBlankLines(std::string_view text, LineBreaks breaks) {
    LineList list;
    forEachNonBlankLine(text, breaks, [&](std::string_view line) {
        list.push_back_borrowed(line);
        return true;
    });
    return list;
}

}  // namespace pairsift
