// The run over a document held in memory, as the tests and tools use it.
#include "pairsift/comparison_run.hpp"

#include "pairsift/document_lines.hpp"

namespace pairsift {

std::string reportFor(std::string_view document) {
    DocumentLines lines(document);
    std::string report;
    TextAppender writer{report};
    runComparison(lines, lines.lineCount(), writer);
    return report;
}

}  // namespace pairsift
