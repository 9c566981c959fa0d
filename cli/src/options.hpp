// The tool's command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool_error.hpp"

namespace pairsift::cli {

enum class OutputMode {
    report,    // only the bytes the command appends
    document,  // the input followed by the report
    inPlace,   // FILE rewritten as input followed by the report
};

// `nul` only comes with -z, which sets it for every output line.
enum class LineEnd { crlf, lf, automatic, nul };

enum class OutputFormat {
    report,   // the plugin's report
    tsv,      // one line per entry: section, counts, entry
    entries,  // the entries alone, one per line
};

// A memory budget as -S spells it: bytes, or a percentage of physical memory.
struct MemorySize {
    std::uint64_t amount = 0;
    bool percent = false;
};

struct Options {
    OutputMode mode = OutputMode::report;
    std::vector<std::string> files;  // none, one (or "-": standard input), or two lists
    std::optional<LineEnd> lineEnd;  // unset: CR LF for the report, LF for the rest
    OutputFormat format = OutputFormat::report;
    // The sections written, in the report's order: common, list 1 only,
    // list 2 only. Only the report always has all three.
    std::array<bool, 3> sections = {true, true, true};
    bool zeroTerminated = false;       // NUL ends every input record and output line
    unsigned jobs = 0;                 // worker threads; 0: as many as the process may use
    std::optional<MemorySize> memory;  // unset: the default budget
    std::string temporaryDirectory;    // empty: $TMPDIR, else /tmp
    bool quiet = false;                // no progress line
    bool help = false;
    bool version = false;
};

[[nodiscard]] Options parseOptions(const std::vector<std::string>& arguments);

// The one of `names` that `given` (a long option's name without "--")
// spells or begins uniquely; a ToolError when none or several do.
[[nodiscard]] std::size_t matchLongOption(std::string_view given, std::span<const std::string_view> names);

extern const char* const usageText;

}  // namespace pairsift::cli
