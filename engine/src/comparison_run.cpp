// The run over a document held in memory, as the tests and tools use it.
#include "pairsift/comparison_run.hpp"

#include <algorithm>

#include "pairsift/document_lines.hpp"

namespace pairsift {

ReportSize reportSize(const ListComparison& result, std::string_view lineEnd) {
    ReportSize size;
    for (const Group group : allGroups) {
        const LineList& lines = linesOf(result, group);
        const std::string header = formatGroupHeader(group, lines.size(), lineEnd);
        // The banner's own lines, and the line end after its last.
        size.lines += static_cast<std::uint64_t>(std::count(header.begin(), header.end(), lineEnd.back())) + 1;
        size.bytes += header.size() + lineEnd.size();
        const std::optional<std::string_view> text = lines.textWithEnds(lineEnd);
        size.bytes += text ? text->size() : lines.byteSize() + lines.size() * lineEnd.size();
        size.lines += lines.size();
    }
    return size;
}

std::string reportFor(std::string_view document, const HashKey& key) {
    DocumentLines lines(document);
    std::string report;
    TextAppender writer{report};
    runComparison(lines, lines.lineCount(), writer, key);
    return report;
}

std::string reportForCopiedLines(std::string_view document, const HashKey& key) {
    DocumentLines lines(document);
    const auto copy = [&lines](std::uint64_t line, std::string& buffer) { buffer.assign(lines.line(line)); };
    std::string report;
    TextAppender writer{report};
    runComparison(copy, lines.lineCount(), writer, key);
    return report;
}

}  // namespace pairsift
