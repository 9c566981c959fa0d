// Where the cgroups that hold this process keep their memory limits: a
// parser of /proc/self/cgroup that any platform can test.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory_limits.hpp"

namespace pairsift::cli {

// Turns each usable line of the text into candidate paths, from the named cgroup up to the root of
// its tree, and ends with the two root files. The paths are built from the text alone, so a listed
// file may not exist and the caller must cope with that. Root files can appear twice, which does
// not alter a least value taken over the list.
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
        // Without a final newline find() gives npos, so both this and the prefix removed below are
        // clamped to the size.
        const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        const std::size_t first = line.find(':');
        // Just the first two colons separate fields; later ones belong to the path.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        // Commas at both ends make the search match whole names: "cpu,memory" becomes
        // ",cpu,memory,", and v2's empty field becomes ",,".
        std::string controllers(1, ',');
        controllers.append(line.substr(first + 1, second - first - 1));
        controllers.push_back(',');
        std::string_view path = line.substr(second + 1);
        // "/" becomes "", which keeps a double slash out of the result.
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
