// The tool's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool_error.hpp"

namespace pairsift::cli {

enum class OutputMode {
    report,    // only the bytes the command appends
    document,  // the input followed by the report
    inPlace,   // FILE rewritten as input followed by the report
};

enum class LineEnd { crlf, lf, automatic };

enum class OutputFormat {
    report,  // the plugin's report
    tsv,     // one line per entry: section, counts, entry
};

struct Options {
    OutputMode mode = OutputMode::report;
    std::vector<std::string> files;  // none, one (or "-": standard input), or two lists
    std::optional<LineEnd> lineEnd;  // unset: CR LF for the report, LF for TSV
    OutputFormat format = OutputFormat::report;
    unsigned jobs = 0;  // worker threads; 0: as many as the process may use
    bool help = false;
    bool version = false;
};

[[nodiscard]] Options parseOptions(const std::vector<std::string>& arguments);

extern const char* const usageText;

}  // namespace pairsift::cli
