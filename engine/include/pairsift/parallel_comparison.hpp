// The comparison spread over worker threads, for the command-line tool.
// The plugin never calls it: inside the editor everything stays on the
// editor's own thread.
#pragma once

#include "pairsift/line_list.hpp"
#include "pairsift/list_comparison.hpp"

#include <string_view>
#include <vector>

namespace pairsift {

// The same ListComparison as compareLists, byte for byte, for any number of
// workers: the keys are split between the workers by their keyed hash, each
// worker tallies its keys walking the lines in document order (so first-met
// forms and counts are the single-threaded ones), the distinct keys are
// sorted in ranges of their leading bytes, one range a worker, and the
// ranges laid out and joined in order.
//
// One worker, or lists too short to gain from more, take compareLists
// itself. No thread outlives the call; a thread that cannot be started
// leaves its share to the calling thread; the first failure of any worker
// (out of memory, a count past its limit) is thrown here, after all have
// stopped.
[[nodiscard]] ListComparison compareListsInParallel(const LineList& list1, const LineList& list2, unsigned workers);

// The same report lines, left in consecutive pieces (one per sort range) so
// that a writer can send them without joining them first: each group of the
// report is that group of every piece, in order.
using ReportPieces = std::vector<ListComparison>;
[[nodiscard]] ReportPieces compareListsInPieces(const LineList& list1, const LineList& list2, unsigned workers,
                                                const HashKey& key);
[[nodiscard]] ReportPieces compareListsInPieces(const LineList& list1, const LineList& list2, unsigned workers);
[[nodiscard]] ListComparison compareListsInParallel(const LineList& list1, const LineList& list2, unsigned workers,
                                                    const HashKey& key);

// List 1 and List 2 of a document in memory, cut exactly as readListBlock
// cuts them from DocumentLines (the lists borrow the text), the lines found
// by several workers at once, each in a slice of the text that starts on a
// line start. Worth it from a megabyte or so per worker.
struct DocumentLists {
    LineList list1;
    LineList list2;
};
[[nodiscard]] DocumentLists readListsInParallel(std::string_view text, unsigned workers);

}  // namespace pairsift
