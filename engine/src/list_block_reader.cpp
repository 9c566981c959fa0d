// The lists of a text in memory.
#include "pairsift/list_block_reader.hpp"

#include "pairsift/document_lines.hpp"

namespace pairsift {

DocumentLists readDocumentLists(std::string_view text, LineBreaks breaks) {
    DocumentLines lines(text, breaks);
    std::uint64_t cursor = 0;
    DocumentLists lists;
    lists.list1 = readListBlock(lines, cursor, lines.lineCount());
    lists.list2 = readListBlock(lines, cursor, lines.lineCount());
    return lists;
}

LineList nonBlankLines(std::string_view text, LineBreaks breaks) {
    LineList list;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = nextLineStart(text, at, breaks);
        const std::size_t length = trimmedLength(text.substr(at, next - at));
        if (length > 0) {
            list.push_back_borrowed(text.substr(at, length));
        }
        at = next;
    }
    return list;
}

}  // namespace pairsift
