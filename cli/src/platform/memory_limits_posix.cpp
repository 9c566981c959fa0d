// Physical memory and the process's memory limits on POSIX systems.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/memory_limits.hpp"

namespace pairsift::cli {
namespace {

// A cgroup limit file holds a number of bytes, or "max" for none.
std::uint64_t limitIn(const char* path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    try {
        return std::stoull(text);
    } catch (...) {
        return 0;
    }
}

void takeLeast(std::uint64_t& least, std::uint64_t limit) {
    // cgroup v1 writes a huge number for none.
    if (limit > 0 && limit < (std::uint64_t{1} << 60) && (least == 0 || limit < least)) {
        least = limit;
    }
}

}  // namespace

MemoryLimits memoryLimits() {
    MemoryLimits limits;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        limits.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    std::ifstream cgroups("/proc/self/cgroup");
    const std::string listed((std::istreambuf_iterator<char>(cgroups)), std::istreambuf_iterator<char>());
    for (const std::string& file : cgroupLimitFiles(listed)) {
        takeLeast(limits.limit, limitIn(file.c_str()));
    }
    return limits;
}

std::uint64_t addressSpaceLeft() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    // What is mapped now: the first field of statm, in pages (Linux).
    std::uint64_t mapped = 0;
    try {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        if (statm >> pages) {
            mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        }
    } catch (...) {  // NOLINT(bugprone-empty-catch): no figure, the limit alone
    }
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > mapped ? cap - mapped : 0;
}

}  // namespace pairsift::cli
