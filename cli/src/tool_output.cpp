// The command's run over in-memory inputs, written to a file.
#include "tool_output.hpp"

#include "fewer_workers.hpp"
#include "input_file.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/parallel_comparison.hpp"

namespace pairsift::cli {
namespace {

// `before` (the document, for -d), then the report or the sections' lines.
// The comparison runs on the worker threads, which with more than one take
// the text itself in pieces. Nothing is written until the whole result is
// there: a run that fails leaves the output empty. The groups keep no index
// of their lines, since each goes out whole (OutputFile::appendLines).
template <typename CompareInPieces>
void writeOutput(OutputFile& out, std::string_view before, const OutputForm& form, std::size_t bytes,
                 const CompareInPieces& compareInPieces) {
    const std::string_view lineEnd = lineEndText(form.lineEnd);
    const LineForm lineForm = lineFormOf(form.format);
    const LineBreaks breaks = lineBreaksOf(form.lineEnd);
    out.useLineEnd(lineEnd);
    // The lambda may run again with a smaller worker count after a failed attempt, so it must not
    // touch `out` or keep anything from an earlier try. That is why the first write comes after
    // this call.
    const ReportPieces pieces = withFewerWorkersOnFailure(
        usefulWorkers(bytes, form.workers),
        [&](unsigned workers) { return compareInPieces(workers, lineEnd, lineForm, breaks); }, retryWithFewerWorkers());
    out.write(before);
    // Each piece holds only its own share of a group, while a report's banner gives the group's
    // total before its first line. The counts are therefore summed over all pieces first: pieces
    // with 3 and 2 lines in a group make a banner count of 5.
    std::array<std::uint64_t, 3> lines{};
    for (const ListComparison& piece : pieces) {
        for (const Group group : allGroups) {
            lines[group] += linesOf(piece, group).size();
        }
    }
    writeGroups(out, form, lines, [&](Group group) {
        for (const ListComparison& piece : pieces) {
            out.appendLines(linesOf(piece, group));
        }
    });
}

}  // namespace

std::string_view lineEndText(LineEnd lineEnd) noexcept {
    switch (lineEnd) {
        case LineEnd::lf:
            return "\n";
        // The length is given because a view made from the bare literal would stop at the NUL and
        // be empty.
        case LineEnd::nul:
            return {"\0", 1};
        default:
            return crlf;
    }
}

LineForm lineFormOf(OutputFormat format) noexcept {
    switch (format) {
        case OutputFormat::tsv:
            return LineForm::tsv;
        case OutputFormat::entries:
            return LineForm::entry;
        default:
            return LineForm::report;
    }
}

LineBreaks lineBreaksOf(LineEnd lineEnd) noexcept {
    return lineEnd == LineEnd::nul ? LineBreaks::nul : LineBreaks::editor;
}

// The order of the tests is the precedence: -z wins over any --eol, and without --eol the format
// decides, CRLF for a report and LF for the others. Only an explicit `automatic` looks at the
// texts.
LineEnd resolveLineEnd(const Options& options, std::string_view first, std::string_view second) noexcept {
    if (options.zeroTerminated) {
        return LineEnd::nul;
    }
    if (!options.lineEnd) {
        return options.format == OutputFormat::report ? LineEnd::crlf : LineEnd::lf;
    }
    if (*options.lineEnd != LineEnd::automatic) {
        return *options.lineEnd;
    }
    for (const std::string_view text : {first, second}) {
        // The first CR or LF settles it, and a CR counts as CRLF even when no LF follows: "a\rb\n"
        // gives crlf. A text without either passes the choice to the next one.
        const std::size_t end = text.find_first_of("\r\n");
        if (end != std::string_view::npos) {
            return text[end] == '\n' ? LineEnd::lf : LineEnd::crlf;
        }
    }
    return LineEnd::crlf;
}

void writeDocumentOutput(OutputFile& out, std::string_view input, bool withInput, const OutputForm& form) {
    // The comparison sees the text without its mark, but `input` itself is written, so with
    // `withInput` the mark is still the output's first bytes.
    const std::string_view text = withoutByteOrderMark(input);
    writeOutput(out, withInput ? input : std::string_view(), form, text.size(),
                [&](unsigned workers, std::string_view lineEnd, LineForm lineForm, LineBreaks breaks) {
                    return compareDocumentInPieces(text, workers, lineEnd, randomHashKey(), lineForm, breaks,
                                                   LineIndex::none);
                });
}

void writeTwoListOutput(OutputFile& out, std::string_view text1, std::string_view text2, const OutputForm& form) {
    const std::string_view list1 = withoutByteOrderMark(text1);
    const std::string_view list2 = withoutByteOrderMark(text2);
    // One -j count serves both lists, so their joint size decides how many workers are useful.
    writeOutput(out, {}, form, list1.size() + list2.size(),
                [&](unsigned workers, std::string_view lineEnd, LineForm lineForm, LineBreaks breaks) {
                    return compareTextsInPieces(list1, list2, workers, lineEnd, randomHashKey(), lineForm, breaks,
                                                LineIndex::none);
                });
}

}  // namespace pairsift::cli
