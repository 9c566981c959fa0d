// Comparing regular files larger than the memory budget, through temporary
// files, with the same output as in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input_file.hpp"
#include "out_of_core/plan.hpp"
#include "output_file.hpp"
#include "pairsift/hash_key.hpp"
#include "tool_output.hpp"

namespace pairsift::cli {

struct OutOfCoreRun {
    // One document, or the two lists' files: open once, owned elsewhere,
    // and read through these streams alone.
    std::vector<const OpenInput*> inputs;
    std::uint64_t bytes = 0;  // their size
    bool withInput = false;   // -d: the document goes first
    OutputForm form;
    std::uint64_t budget = 0;
    std::string temporaryDirectory;  // empty: $TMPDIR, else /tmp
    bool showProgress = false;       // a progress line on standard error
    HashKey key = randomHashKey();
};

// Cuts the lines by hash into partitions that each fit the budget, compares
// each partition in memory, and merges their sorted groups. Writes nothing
// until the comparison is done. Throws ToolError.
void writeOutOfCore(OutputFile& out, const OutOfCoreRun& run);

}  // namespace pairsift::cli
