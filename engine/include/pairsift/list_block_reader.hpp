// Cutting one block of non-blank lines out of a line source.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "pairsift/block_cut.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift {

// Fills the buffer with the bytes of one line (line end included), or leaves
// it empty for a line without bytes.
template <typename Source>
concept LineSource = std::invocable<Source&, std::uint64_t, std::string&>;

// A source that can also show a line in place, such as a document in
// memory. The reader then neither copies the line into its buffer nor into
// the list: the list keeps views into the source's text, which must outlive it.
template <typename Source>
concept LineViewSource = LineSource<Source> && requires(Source& source, std::uint64_t line) {
    { source.line(line) } -> std::convertible_to<std::string_view>;
};

[[nodiscard]] inline std::string trimLineEnd(std::string_view text) {
    return std::string(text.substr(0, trimmedLength(text)));
}

// Skips blank lines from `cursor`, then calls onLine(line) for each line,
// trimmed, up to the next blank line or the end; onLine returns false to
// stop. Leaves `cursor` on that blank line (or at `lineCount`), so a second
// call with the same cursor reads the next block: each call reads List 1 of
// what is left. A line lies in the source's text for a LineViewSource, and
// in a buffer that the next line reuses otherwise. False when stopped.
template <LineSource Source, typename OnLine>
bool forEachBlockLine(Source&& source, std::uint64_t& cursor, std::uint64_t lineCount, const OnLine& onLine) {
    std::string buffer;
    std::string_view text;
    const auto fetchTrimmed = [&] {
        if constexpr (LineViewSource<std::remove_reference_t<Source>>) {
            text = source.line(cursor);
        } else {
            source(cursor, buffer);
            text = buffer;
        }
        text = text.substr(0, trimmedLength(text));
    };
    BlockCut cut;
    while (cursor < lineCount) {
        const BlockCut::Place before = cut.place();
        fetchTrimmed();
        const ListOf owner = cut.step(text.empty());
        if (cut.place() == BlockCut::Place::betweenLists) {
            break;
        }
        if (owner == ListOf::list1) {
            // Skipping stops on the block's first line, and collecting
            // fetches it afresh, as hosts that trace their calls expect.
            if (before == BlockCut::Place::beforeList1) {
                fetchTrimmed();
            }
            if (!onLine(text)) {
                return false;
            }
        }
        ++cursor;
    }
    return true;
}

// One block, as forEachBlockLine reads it, into a list: views into the
// source's text where it shows its lines in place, copies otherwise.
template <LineSource Source>
[[nodiscard]] LineList readListBlock(Source&& source, std::uint64_t& cursor, std::uint64_t lineCount) {
    LineList list;
    constexpr bool inPlace = LineViewSource<std::remove_reference_t<Source>>;
    if constexpr (inPlace) {
        // Room for every line left, so the spans never move while growing;
        // pages that stay unused are never touched.
        list.reserve(static_cast<std::size_t>(lineCount - std::min(cursor, lineCount)), 0);
    }
    forEachBlockLine(source, cursor, lineCount, [&list](std::string_view line) {
        if constexpr (inPlace) {
            list.push_back_borrowed(line);
        } else {
            list.push_back(line);
        }
        return true;
    });
    return list;
}

// Calls onLine(line, owner) for each line of List 1 and List 2 of a text
// in memory, trimmed, in order, cut as readListBlock cuts them, in one pass
// over the text; onLine returns false to stop.
template <typename OnLine>
void forEachListLine(std::string_view text, LineBreaks breaks, const OnLine& onLine) {
    BlockCut cut;
    forEachLine(text, breaks, [&](std::string_view line) {
        const std::size_t length = trimmedLength(line);
        const ListOf owner = cut.step(length == 0);
        if (owner != ListOf::none && !onLine(line.substr(0, length), owner)) {
            return false;
        }
        return cut.place() != BlockCut::Place::pastEnd;
    });
}

// Calls onLine(line) for each non-blank line of a text, trimmed as in a
// block, in order; onLine returns false to stop.
template <typename OnLine>
void forEachNonBlankLine(std::string_view text, LineBreaks breaks, const OnLine& onLine) {
    forEachLine(text, breaks, [&](std::string_view line) {
        const std::size_t length = trimmedLength(line);
        return length == 0 || onLine(line.substr(0, length));
    });
}

// List 1 and List 2 of a document in memory, read by readListBlock from its
// DocumentLines; the lists borrow the text.
struct DocumentLists {
    LineList list1;
    LineList list2;
};
[[nodiscard]] DocumentLists readDocumentLists(std::string_view text, LineBreaks breaks = LineBreaks::editor);

// Every non-blank line of a text, trimmed as in a block, blank lines
// skipped; the list borrows the text.
[[nodiscard]] LineList nonBlankLines(std::string_view text, LineBreaks breaks = LineBreaks::editor);

}  // namespace pairsift
