// The command's run over an in-memory document, written to a file.
#include "tool_output.hpp"

#include "pairsift/document_lines.hpp"
#include "pairsift/report_writer.hpp"

namespace pairsift::cli {

void writeToolOutput(OutputFile& out, std::string_view input, bool withInput) {
    if (withInput) {
        out.write(input);
    }
    DocumentLines lines(input);
    runComparison(lines, lines.lineCount(), out);
    out.flush();
}

}  // namespace pairsift::cli
