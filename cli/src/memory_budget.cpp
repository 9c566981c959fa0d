// The run's memory budget, from -S or from what the system allows.
#include "memory_budget.hpp"

#include <algorithm>

namespace pairsift::cli {

std::uint64_t memoryBudget(const std::optional<MemorySize>& asked, const MemoryLimits& limits) {
    // Without a figure from the system, a modest machine's.
    const std::uint64_t physical = limits.physical > 0 ? limits.physical : std::uint64_t{4} << 30;
    if (asked) {
        return asked->percent ? physical / 100 * asked->amount : asked->amount;
    }
    const std::uint64_t least = limits.limit > 0 ? std::min(physical, limits.limit) : physical;
    return least / 2;
}

unsigned workersWithinAddressSpace(unsigned workers, std::uint64_t need, std::uint64_t spaceLeft) noexcept {
    return need > spaceLeft / 2 ? 1U : workers;
}

std::vector<std::string> cgroupLimitFiles(std::string_view procSelfCgroup) {
    std::vector<std::string> files;
    // A cgroup and those above it: "/a/b", "/a", "".
    const auto upFrom = [&](std::string_view root, std::string_view path, std::string_view file) {
        for (;;) {
            std::string where(root);
            where.append(path);
            where.push_back('/');
            where.append(file);
            files.push_back(std::move(where));
            const std::size_t cut = path.find_last_of('/');
            if (path.empty() || cut == std::string_view::npos) {
                return;
            }
            path = path.substr(0, cut);
        }
    };
    while (!procSelfCgroup.empty()) {
        const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string controllers(1, ',');
        controllers.append(line.substr(first + 1, second - first - 1));
        controllers.push_back(',');
        std::string_view path = line.substr(second + 1);
        while (!path.empty() && path.back() == '/') {
            path.remove_suffix(1);
        }
        if (controllers == ",,") {
            upFrom("/sys/fs/cgroup", path, "memory.max");
        } else if (controllers.find(",memory,") != std::string::npos) {
            upFrom("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
        }
    }
    // Where /proc says nothing, the files at the root.
    files.emplace_back("/sys/fs/cgroup/memory.max");
    files.emplace_back("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    return files;
}

}  // namespace pairsift::cli
