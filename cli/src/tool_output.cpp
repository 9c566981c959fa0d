// The command's run over in-memory inputs, written to a file.
#include "tool_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "fewer_workers.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/parallel_comparison.hpp"

namespace pairsift::cli {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void writeCount(OutputFile& out, std::int32_t count) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// SECTION, COUNT1, COUNT2, ENTRY: the report's entries in the report's order.
void writeTsv(OutputFile& out, const TallyEntries& entries) {
    const auto section = [&](std::string_view name, auto belongs) {
        for (const TallyEntry& entry : entries) {
            if (!belongs(entry)) {
                continue;
            }
            out.write(name);
            out.write("\t");
            writeCount(out, entry.count1);
            out.write("\t");
            writeCount(out, entry.count2);
            out.write("\t");
            out.write(entry.display);
            out.writeLineEnd();
        }
    };
    section("common", [](const TallyEntry& e) { return e.count1 > 0 && e.count2 > 0; });
    section("list1", [](const TallyEntry& e) { return e.count2 == 0; });
    section("list2", [](const TallyEntry& e) { return e.count1 == 0; });
}

// Whether a failed threaded run may try again with fewer workers; the tests
// turn it off to measure what the workers themselves cost.
bool retryWithFewerWorkers() noexcept {
    const char* const off = std::getenv("PAIRSIFT_TEST_NO_RETRY");
    return off == nullptr || *off == '\0';
}

// `before` (the document, for -d), then the TSV form or the report, which
// with more than one worker comes from the text itself in pieces. Nothing
// is written until the whole result is there: a run that fails leaves the
// output empty.
template <typename ReadLists, typename CompareInPieces>
void writeOutput(OutputFile& out, std::string_view before, const OutputForm& form, std::size_t bytes,
                 const ReadLists& readLists, const CompareInPieces& compareInPieces) {
    const std::string_view lineEnd = form.lineEnd == LineEnd::lf ? "\n" : crlf;
    out.useLineEnd(lineEnd);
    if (form.format == OutputFormat::tsv) {
        const DocumentLists lists = readLists();
        const TallyEntries entries = sortedByKey(tallyLists(lists.list1, lists.list2));
        out.write(before);
        writeTsv(out, entries);
    } else {
        const ReportPieces pieces = withFewerWorkersOnFailure(
            usefulWorkers(bytes, form.workers),
            [&](unsigned workers) { return compareInPieces(workers, lineEnd); }, retryWithFewerWorkers());
        out.write(before);
        writeReport(out, pieces);
    }
    out.flush();
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view bytes) noexcept {
    return bytes.substr(0, byteOrderMark.size()) == byteOrderMark ? bytes.substr(byteOrderMark.size()) : bytes;
}

LineEnd resolveLineEnd(std::optional<LineEnd> asked, OutputFormat format, std::string_view first,
                       std::string_view second) noexcept {
    if (!asked) {
        return format == OutputFormat::tsv ? LineEnd::lf : LineEnd::crlf;
    }
    if (*asked != LineEnd::automatic) {
        return *asked;
    }
    for (const std::string_view text : {first, second}) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end != std::string_view::npos) {
            return text[end] == '\n' ? LineEnd::lf : LineEnd::crlf;
        }
    }
    return LineEnd::crlf;
}

void writeDocumentOutput(OutputFile& out, std::string_view input, bool withInput, const OutputForm& form) {
    const std::string_view text = withoutByteOrderMark(input);
    writeOutput(
        out, withInput ? input : std::string_view(), form, text.size(), [&] { return readDocumentLists(text); },
        [&](unsigned workers, std::string_view lineEnd) { return compareDocumentInPieces(text, workers, lineEnd); });
}

void writeTwoListOutput(OutputFile& out, std::string_view text1, std::string_view text2, const OutputForm& form) {
    const std::string_view list1 = withoutByteOrderMark(text1);
    const std::string_view list2 = withoutByteOrderMark(text2);
    writeOutput(
        out, {}, form, list1.size() + list2.size(),
        [&] {
            return DocumentLists{nonBlankLines(list1), nonBlankLines(list2)};
        },
        [&](unsigned workers, std::string_view lineEnd) {
            return compareTextsInPieces(list1, list2, workers, lineEnd);
        });
}

}  // namespace pairsift::cli
