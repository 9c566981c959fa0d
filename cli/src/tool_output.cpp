// The command's run over in-memory inputs, written to a file.
#include "tool_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "pairsift/comparison_run.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/parallel_comparison.hpp"

namespace pairsift::cli {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Every non-blank line, trimmed as in a list block.
LineList nonBlankLines(DocumentLines& lines) {
    LineList list;
    for (std::uint64_t line = 0; line < lines.lineCount(); ++line) {
        const std::string_view text = lines.line(line);
        const std::string_view trimmed = text.substr(0, trimmedLength(text));
        if (!trimmed.empty()) {
            list.push_back_borrowed(trimmed);
        }
    }
    return list;
}

void writeCount(OutputFile& out, std::int32_t count) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// SECTION, COUNT1, COUNT2, ENTRY: the report's entries in the report's order.
void writeTsv(OutputFile& out, const LineList& list1, const LineList& list2) {
    const TallyEntries entries = sortedByKey(tallyLists(list1, list2));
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

void writeLists(OutputFile& out, const LineList& list1, const LineList& list2, const OutputForm& form) {
    out.useLineEnd(form.lineEnd == LineEnd::lf ? "\n" : crlf);
    if (form.format == OutputFormat::tsv) {
        writeTsv(out, list1, list2);
    } else {
        writeReport(out, compareListsInPieces(list1, list2, form.workers));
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
    if (withInput) {
        out.write(input);
    }
    const std::string_view text = withoutByteOrderMark(input);
    // A megabyte a worker at least, or the threads cost more than they save.
    const auto readers = static_cast<unsigned>(std::min<std::size_t>(form.workers, text.size() / (1U << 20) + 1));
    if (readers > 1) {
        const DocumentLists lists = readListsInParallel(text, readers);
        writeLists(out, lists.list1, lists.list2, form);
        return;
    }
    DocumentLines lines(text);
    std::uint64_t cursor = 0;
    const LineList list1 = readListBlock(lines, cursor, lines.lineCount());
    const LineList list2 = readListBlock(lines, cursor, lines.lineCount());
    writeLists(out, list1, list2, form);
}

void writeTwoListOutput(OutputFile& out, std::string_view text1, std::string_view text2, const OutputForm& form) {
    DocumentLines lines1(withoutByteOrderMark(text1));
    DocumentLines lines2(withoutByteOrderMark(text2));
    const LineList list1 = nonBlankLines(lines1);
    const LineList list2 = nonBlankLines(lines2);
    writeLists(out, list1, list2, form);
}

}  // namespace pairsift::cli
