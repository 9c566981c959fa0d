// The single-threaded comparison of texts in memory, tallied in the same
// pass that finds their lines: no list of the lines is ever made.
#pragma once

#include <string_view>

#include "pairsift/document_lines.hpp"
#include "pairsift/list_comparison.hpp"

namespace pairsift {

// compareLists over List 1 and List 2 of `document` as readDocumentLists
// cuts them: the same bytes. The report's entries borrow the document.
// Each group keeps an index of its lines or not, as `index` says.
[[nodiscard]] ListComparison compareDocument(std::string_view document, const HashKey& key, LineForm form,
                                             std::string_view lineEnd, LineBreaks breaks = LineBreaks::editor,
                                             LineIndex index = LineIndex::kept);

// compareLists over the non-blank lines of two texts (nonBlankLines).
[[nodiscard]] ListComparison compareTexts(std::string_view text1, std::string_view text2, const HashKey& key,
                                          LineForm form, std::string_view lineEnd,
                                          LineBreaks breaks = LineBreaks::editor, LineIndex index = LineIndex::kept);

}  // namespace pairsift
