// The comparison spread over worker threads, for the command-line tool.
// The plugin never calls it: inside the editor everything stays on the
// editor's own thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pairsift/document_lines.hpp"
#include "pairsift/list_comparison.hpp"

namespace pairsift {

// The report's lines in consecutive pieces (one per sort range), so that a
// writer can send them without joining them first: each group of the report
// is that group of every piece, in order.
using ReportPieces = std::vector<ListComparison>;

// How many workers a text of this many bytes keeps busy, at most `asked`.
[[nodiscard]] unsigned usefulWorkers(std::size_t bytes, unsigned asked) noexcept;

// The report lines of a document in memory, List 1 and List 2 cut as
// readListBlock cuts them, the same byte for byte for any number of workers:
// the text is cut into chunks at line starts, each chunk's lines are split
// between the workers by their keyed hash, each worker tallies its keys
// walking the chunks in document order (so first-met forms and counts are
// the single-threaded ones), the distinct keys are sorted in ranges of their
// leading bytes, one range a worker, and each range is laid out.
//
// One worker takes the single-threaded path itself (compareDocument or
// compareTexts). No thread outlives the call; a thread that cannot be
// started leaves its share to the calling thread; the first failure of any
// worker (out of memory, a count past its limit) is thrown here, after all
// have stopped. The pieces own their bytes; each group of a piece holds its
// lines followed by `lineEnd`, so that a writer using that line end sends
// it whole (LineList::textWithEnds). The lines take `form`: the report's,
// or TSV records, or the bare entries; `breaks` says what ends a line of the
// text (the editor's line ends, or NUL); each group keeps an index of its
// lines or not, as `index` says (a writer that sends groups whole needs
// none).
[[nodiscard]] ReportPieces compareDocumentInPieces(std::string_view document, unsigned workers,
                                                   std::string_view lineEnd, const HashKey& key = randomHashKey(),
                                                   LineForm form = LineForm::report,
                                                   LineBreaks breaks = LineBreaks::editor,
                                                   LineIndex index = LineIndex::kept);

// The same for two texts whose every non-blank line (trimmed as in a block)
// is a line of List 1 and of List 2 respectively (nonBlankLines).
[[nodiscard]] ReportPieces compareTextsInPieces(std::string_view text1, std::string_view text2, unsigned workers,
                                                std::string_view lineEnd, const HashKey& key = randomHashKey(),
                                                LineForm form = LineForm::report,
                                                LineBreaks breaks = LineBreaks::editor,
                                                LineIndex index = LineIndex::kept);

}  // namespace pairsift
