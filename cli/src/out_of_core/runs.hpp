// The second stage: each partition tallied and sorted in memory by the
// engine into a run file of entries, and where in it each merge range
// begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "out_of_core/plan.hpp"
#include "out_of_core/split.hpp"
#include "pairsift/hash_key.hpp"
#include "platform/temporary_folder.hpp"
#include "progress_line.hpp"

namespace pairsift::cli {

struct Runs {
    std::size_t ranges = 1;
    std::vector<std::vector<std::uint64_t>> rangeStarts;  // by run: each range's offset, then the end
    std::uint64_t bytes = 0;

    [[nodiscard]] std::size_t count() const noexcept { return rangeStarts.size(); }

    [[nodiscard]] static std::string fileOf(std::size_t run) { return "r." + std::to_string(run); }
};

// The partitions' files are removed as their runs are written.
[[nodiscard]] Runs tallyIntoRuns(const Plan& plan, SplitInput split, const HashKey& key, TemporaryFolder& folder,
                                 ProgressLine& progress);

}  // namespace pairsift::cli
