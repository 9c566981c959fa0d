// The first stage: the input cut into partition files that each fit the
// plan's budget, and the keys that cut the merge into ranges.
#pragma once

#include <string>
#include <vector>

#include "out_of_core/out_of_core.hpp"
#include "out_of_core/partition_files.hpp"
#include "out_of_core/plan.hpp"
#include "platform/temporary_folder.hpp"
#include "progress_line.hpp"

namespace pairsift::cli {

struct SplitInput {
    std::vector<Part> parts;             // none empty
    std::vector<std::string> splitters;  // the merge ranges' first keys, after the first range
};

// Partitions past the budget are cut again, with a fresh key, up to
// maxDepth times; one that cutting cannot shrink stays as it is.
[[nodiscard]] SplitInput splitInput(const Plan& plan, const OutOfCoreRun& run, TemporaryFolder& folder,
                                    ProgressLine& progress);

}  // namespace pairsift::cli
