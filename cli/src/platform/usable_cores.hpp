// How many cores this process may use.
#pragma once

namespace pairsift::cli {

// The processors of the process's CPU affinity (taskset), and no more than
// a cgroup CPU quota allows where one is set; at least 1.
[[nodiscard]] unsigned usableCores() noexcept;

}  // namespace pairsift::cli
