// The tool's command line.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pairsift::cli {

enum class OutputMode {
    report,    // only the bytes the command appends
    document,  // the input followed by the report
    inPlace,   // FILE rewritten as input followed by the report
};

struct Options {
    OutputMode mode = OutputMode::report;
    std::string file;  // empty or "-" for standard input
    bool help = false;
    bool version = false;
};

// Bad use of the command line, or a file that cannot be used; the tool
// prints it after "pairsift: " and exits with status 2.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] Options parseOptions(const std::vector<std::string>& arguments);

[[nodiscard]] bool readsStandardInput(const Options& options) noexcept;

extern const char* const usageText;

}  // namespace pairsift::cli
