// The third stage: the runs merged in folded order, range by range on the
// workers, into each range's three group files of output lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "out_of_core/plan.hpp"
#include "out_of_core/runs.hpp"
#include "pairsift/entry_forms.hpp"
#include "platform/temporary_folder.hpp"
#include "progress_line.hpp"
#include "tool_output.hpp"

namespace pairsift::cli {

struct GroupFiles {
    std::vector<std::array<std::uint64_t, 3>> lines;  // by range and group

    [[nodiscard]] std::array<std::uint64_t, 3> totals() const noexcept;
    [[nodiscard]] static std::string fileOf(std::size_t range, Group group) {
        return "g." + std::to_string(range) + "." + std::to_string(group);
    }
};

// More runs than files that may be open at once are first merged a batch at
// a time into longer ones. The run files are removed once merged.
[[nodiscard]] GroupFiles mergeRuns(const Plan& plan, Runs runs, const OutputForm& form, TemporaryFolder& folder,
                                   ProgressLine& progress);

}  // namespace pairsift::cli
