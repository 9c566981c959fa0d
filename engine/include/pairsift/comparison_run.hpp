// One run of the command: read both lists, compare, write the report; the
// plugin's run, and the fuzzer's and the tests' (reportFor). The tool hands
// the engine its text instead (parallel_comparison.hpp).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pairsift/large_allocator.hpp"
#include "pairsift/line_list.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/report_layout.hpp"
#include "pairsift/streaming_tally.hpp"

namespace pairsift {

// Where the report goes. appendText writes one piece followed by the
// writer's line end (crlf in the editor) and moves the caret to the end;
// appendLines does the same for a whole group, each line followed by that
// line end, and moves the caret once even when empty.
template <typename Writer>
concept ReportWriter = requires(Writer& writer, std::string_view text, const LineList& lines) {
    writer.appendText(text);
    writer.appendLines(lines);
};

// The three sections, always all of them, in their fixed order. The report
// may come in consecutive pieces (the tool's worker threads leave it so):
// each section's banner counts the lines of all pieces, then each piece's
// lines of that section follow, one appendLines a piece. The banners' lines
// are joined by `lineEnd`, the writer's own.
template <ReportWriter Writer>
void writeReport(Writer& writer, std::span<const ListComparison> pieces, std::string_view lineEnd = crlf) {
    for (const Group group : allGroups) {
        std::size_t count = 0;
        for (const ListComparison& piece : pieces) {
            count += linesOf(piece, group).size();
        }
        writer.appendText(formatGroupHeader(group, count, lineEnd));
        for (const ListComparison& piece : pieces) {
            writer.appendLines(linesOf(piece, group));
        }
    }
}

template <ReportWriter Writer>
void writeReport(Writer& writer, const ListComparison& result) {
    writeReport(writer, std::span<const ListComparison>(&result, 1));
}

// A writer that takes every group whose lines textWithEnds(crlf) gives as
// that text alone, never line by line: it is handed groups without an index
// of their lines where the run can lay them out so (8 bytes a line fewer).
template <typename Writer>
concept WholeGroupWriter = ReportWriter<Writer> && Writer::takesGroupsWhole;

// writeReport for a result that is no longer needed: each group's lines go
// once they are written, so that a writer that copies them (the editor)
// does not hold the whole report twice by the last group.
template <ReportWriter Writer>
void writeReportReleasing(Writer& writer, ListComparison&& result) {
    for (const Group group : allGroups) {
        LineList& lines = linesOf(result, group);
        writer.appendText(formatGroupHeader(group, lines.size(), crlf));
        writer.appendLines(lines);
        lines = LineList();
    }
}

// What writeReport sends for a result: its bytes, line ends included, and
// its lines.
struct ReportSize {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
};
[[nodiscard]] ReportSize reportSize(const ListComparison& result, std::string_view lineEnd = crlf);

// A writer that can make room for the whole report before its first piece.
template <typename Writer>
concept RoomMakingWriter = ReportWriter<Writer> && requires(Writer& writer, ReportSize size) {
    writer.makeRoom(size);
};

// List 1 and then List 2, sharing one cursor, tallied line by line as they
// are read, and laid out for the report with CR LF, each group with an
// index of its lines or not; nothing when a hash that the lines defeat
// floods the table.
template <LineSource Source>
[[nodiscard]] std::optional<ListComparison> compareAsRead(Source& source, std::uint64_t lineCount, const HashKey& key,
                                                          LineIndex index) {
    constexpr bool inPlace = LineViewSource<Source>;
    StreamingTally tally(key, inPlace ? StreamingTally::Lines::inPlace : StreamingTally::Lines::copied, lineCount);
    std::uint64_t cursor = 0;
    for (const ListOf owner : {ListOf::list1, ListOf::list2}) {
        if (!forEachBlockLine(source, cursor, lineCount,
                              [&tally, owner](std::string_view line) { return tally.add(line, owner); })) {
            return std::nullopt;
        }
    }
    return tally.finish(LineForm::report, crlf, index);
}

// Everything is read before the first write, so the report never reads
// itself. The lines are tallied as they are read (compareAsRead); in the
// rare run whose table is flooded, they are read again, into lists, and
// tallied by sorting. All the comparison holds is released before the
// first write, with the freed blocks it kept to reuse (SpareBlocks), and
// each group's lines are laid out with their CR LF, so that a writer sends
// a group as it lies (for a WholeGroupWriter, without an index of its
// lines where the tally laid it out). A writer that makes room is told the
// report's size first, and each group is let go once it is written.
template <LineSource Source, ReportWriter Writer>
void runComparison(Source&& source, std::uint64_t lineCount, Writer& writer, const HashKey& key = randomHashKey()) {
    ListComparison result = [&] {
        const SpareBlocks spares;
        constexpr LineIndex index = WholeGroupWriter<Writer> ? LineIndex::none : LineIndex::kept;
        if (std::optional<ListComparison> tallied = compareAsRead(source, lineCount, key, index)) {
            return std::move(*tallied);
        }
        std::uint64_t cursor = 0;
        LineList list1 = readListBlock(source, cursor, lineCount);
        LineList list2 = readListBlock(source, cursor, lineCount);
        return compareLists(std::move(list1), std::move(list2), key, LineForm::report, crlf);
    }();
    if constexpr (RoomMakingWriter<Writer>) {
        writer.makeRoom(reportSize(result));
    }
    writeReportReleasing(writer, std::move(result));
}

// A writer that appends to a byte string: the document as a file holds it.
struct TextAppender {
    static constexpr bool takesGroupsWhole = true;
    std::string& out;

    void makeRoom(ReportSize size) { out.reserve(out.size() + static_cast<std::size_t>(size.bytes)); }

    void appendText(std::string_view text) {
        out.append(text);
        out.append(crlf);
    }
    void appendLines(const LineList& lines) {
        if (const std::optional<std::string_view> text = lines.textWithEnds(crlf)) {
            out.append(*text);
            return;
        }
        out.reserve(out.size() + lines.byteSize() + lines.size() * crlf.size());
        for (const std::string_view line : lines) {
            appendText(line);
        }
    }
};

// The report that one run appends to the given document text.
[[nodiscard]] std::string reportFor(std::string_view document, const HashKey& key = randomHashKey());
// The same, each line fetched as a copy, one at a time, as the editor hands
// its lines over: the plugin's way through the tally.
[[nodiscard]] std::string reportForCopiedLines(std::string_view document, const HashKey& key = randomHashKey());

}  // namespace pairsift
