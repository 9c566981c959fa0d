// Physical memory and the process's memory limits on POSIX systems.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "memory_budget.hpp"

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
    if (limit > 0 && (least == 0 || limit < least)) {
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
    takeLeast(limits.limit, limitIn("/sys/fs/cgroup/memory.max"));
    const std::uint64_t v1 = limitIn("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    if (v1 < (std::uint64_t{1} << 60)) {  // cgroup v1 writes a huge number for none
        takeLeast(limits.limit, v1);
    }
    return limits;
}

}  // namespace pairsift::cli
